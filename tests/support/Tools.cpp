/*
 * Runs ffmpeg, oiiotool, xmllint and ffprobe as shell commands, to make picture fixtures and to
 * check results independently. The commands go through Run, which gathers their output in memory
 * and returns it with a status, where zero counts as success. Raw pictures come back as
 * little-endian bytes and pass through LittleEndianWords to become samples. The DPX writers may
 * put intermediate files beside the target and remove them before they report the outcome.
 */
#include "Tools.h"

#include <boost/property_tree/json_parser.hpp>

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

namespace testsupport {

// The redirection is appended to the text, so in a command of several parts it covers just the
// last; parentheses around the parts make it cover them together.
std::pair<int, std::string> Run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {-1, out};
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose waits for the command and gives its wait status, not the bare exit code: on Linux an
  // exit code of 1 arrives as 256.
  return {::pclose(pipe), out};
}

bool Ffmpeg(const std::string& args) {
  return Run("ffmpeg -hide_banner -loglevel error -nostdin -y " + args).first == 0;
}

std::vector<std::uint16_t> DecodeGbr10(const std::filesystem::path& file, int width, int height) {
  const auto [status, out] = Run("ffmpeg -hide_banner -loglevel error -nostdin -i '" + file.string() +
                                 "' -frames:v 1 -pix_fmt gbrp10le -f rawvideo -");
  const std::size_t samples = std::size_t{3} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Success alone does not prove the size: 1920 x 1080 must give 6,220,800 samples in 12,441,600
  // bytes. The sign tests reject sizes for which the unsigned product above means nothing.
  if (status != 0 || width <= 0 || height <= 0 || out.size() != 2 * samples) return {};
  return LittleEndianWords(out.data(), samples);
}

std::vector<std::uint16_t> LittleEndianWords(const char* bytes, std::size_t count) {
  // The suites read whole pictures this way, and test code is built without
  // optimisation: block copies, not a loop over the samples (nor the loop
  // that a vector of `count` zeros would run first).
  const auto words = std::make_unique_for_overwrite<std::uint16_t[]>(count);
  if constexpr (std::endian::native == std::endian::little) {
    // An empty request may carry a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (count != 0) std::memcpy(words.get(), bytes, 2 * count);
  } else {
    // The bytes 7F 03 give 0x037F, which is 895. The casts to unsigned char keep a byte above 0x7F
    // from being sign-extended into the high bits.
    for (std::size_t i = 0; i < count; ++i)
      words[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                            (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return std::vector<std::uint16_t>(words.get(), words.get() + count);
}

bool WriteGreyDpx(const std::filesystem::path& file, int width, int height, GreyDpx kind) {
  // Two halves of this size are set side by side, so an odd width loses a column: 17 gives a frame
  // 16 wide.
  const std::string half = std::to_string(width / 2) + "x" + std::to_string(height) + " 3";
  const auto grey = [&](int code) {
    // Colours are given as fractions of full scale: 124 becomes 0.121212, and storing it as uint10
    // rounds it back to 124.
    return "--pattern constant:color=" + std::to_string(code / 1023.0) + " " + half + " ";
  };
  std::string oiiotool = "oiiotool " + grey(kGreyDark) + grey(kGreyLight) + "--mosaic 2x1 -d uint10 ";
  if (kind == GreyDpx::kStatedVideo) oiiotool += "--attrib:type=int dpx:LowData 64 --attrib:type=int dpx:HighData 940 ";
  if (kind != GreyDpx::kFfmpeg) return Run(oiiotool + "-o '" + file.string() + "'").first == 0;
  // ffmpeg has to write the final header itself, so oiiotool's frame is a mere source here and is
  // removed whether or not the conversion worked.
  const std::filesystem::path plain = file.string() + ".plain.dpx";
  const bool ok = Run(oiiotool + "-o '" + plain.string() + "'").first == 0 &&
                  Ffmpeg("-i '" + plain.string() + "' -pix_fmt gbrp10le '" + file.string() + "'");
  std::error_code ec;
  std::filesystem::remove(plain, ec);
  return ok;
}

bool WriteStripedDpx10(const std::filesystem::path& file, int width, int height, const int (&codes)[4],
                       bool statedVideo) {
  if (width <= 0 || height <= 0 || width % 4 != 0) return false;
  // Three equal planes (G, B, R) of little-endian 16-bit words.
  std::string row;
  for (int x = 0; x < width; ++x) {
    // At width 16 a stripe is 4 columns, so column 5 takes codes[1]. A width that is not a
    // multiple of 4 would index past the fourth code.
    const int code = codes[x / (width / 4)];
    row += static_cast<char>(code & 0xFF);
    row += static_cast<char>(code >> 8);
  }
  const std::filesystem::path raw = file.string() + ".gbrp10le";
  {
    std::FILE* out = std::fopen(raw.c_str(), "wb");
    if (out == nullptr) return false;
    // Grey has equal G, B and R, so one row serves for the three planes.
    for (int i = 0; i < 3 * height; ++i) std::fwrite(row.data(), 1, row.size(), out);
    std::fclose(out);
  }
  // Without stated levels ffmpeg writes the target directly; otherwise its frame is an
  // intermediate that oiiotool reads and rewrites.
  const std::filesystem::path plain = statedVideo ? std::filesystem::path(file.string() + ".plain.dpx") : file;
  bool ok = Ffmpeg("-f rawvideo -pix_fmt gbrp10le -s " + std::to_string(width) + "x" + std::to_string(height) +
                   " -i '" + raw.string() + "' -pix_fmt gbrp10be '" + plain.string() + "'");
  if (ok && statedVideo) {
    ok = Run("oiiotool '" + plain.string() + "' -d uint10 --attrib:type=int dpx:LowData 64 "
             "--attrib:type=int dpx:HighData 940 -o '" + file.string() + "'").first == 0;
  }
  std::error_code ec;
  std::filesystem::remove(raw, ec);
  if (statedVideo) std::filesystem::remove(plain, ec);
  return ok;
}

std::string XmllintErrors(const std::filesystem::path& file) {
  // The messages come on standard error.
  const auto [status, out] = Run("(xmllint --noout '" + file.string() + "' 2>&1)");
  if (status != 0 && out.empty()) return "xmllint status " + std::to_string(status);
  return out;
}

boost::property_tree::ptree Ffprobe(const std::filesystem::path& file, const std::string& args) {
  const auto [status, out] = Run("ffprobe -v error -of json " + args + " '" + file.string() + "'");
  boost::property_tree::ptree tree;
  std::istringstream in(out);
  // Text that is not JSON, an empty answer included, makes read_json throw instead of giving an
  // empty tree.
  boost::property_tree::read_json(in, tree);
  return tree;
}

}  // namespace testsupport
