/*
 * Points the card driver at a temporary configuration, then finds and reads back the streams
 * written under it. The constructor writes the configuration before setting the variable, and the
 * destructor puts the variable back before the folder is removed. Streams and ReadIndex look at
 * what is on disk at the time of the call. The packing functions turn 10-bit planes into raw frame
 * bytes, while the decoding functions go the other way through ffmpeg, choosing the layout by the
 * stream's extension: .v210, or r210 for anything else.
 */
#include "VirtualSdiCard.h"

#include "Tools.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {
constexpr const char* kVariable = "QUILLMAR_SDI_VIRTUAL_CARD";
}

VirtualSdiCard::VirtualSdiCard(const std::string& body, bool paced) {
  // A flag is kept beside the text because a variable set to an empty string must come back empty,
  // not unset. The text is copied since the setenv below may invalidate the pointer.
  if (const char* old = std::getenv(kVariable)) {
    hadOld_ = true;
    old_ = old;
  }
  config_ = dir_ / "card.conf";
  // The folder is named here but not created, which is why Streams accepts its absence.
  output_ = dir_ / "out";
  Configure(body, paced);
  ::setenv(kVariable, config_.c_str(), 1);
}

// The members are destroyed after this body, so the variable has stopped naming the configuration
// by the time dir_ deletes it.
VirtualSdiCard::~VirtualSdiCard() {
  if (hadOld_) ::setenv(kVariable, old_.c_str(), 1);
  else ::unsetenv(kVariable);
}

void VirtualSdiCard::Configure(const std::string& body, bool paced) {
  WriteFile(config_, "output = " + output_.string() + "\npaced = " + (paced ? "yes" : "no") + "\n" + body);
}

std::vector<std::filesystem::path> VirtualSdiCard::Streams() const {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  // Before anything has been written there may be no folder, and that means no streams rather than
  // an error.
  if (!std::filesystem::is_directory(output_, ec)) return out;
  for (const auto& e : std::filesystem::directory_iterator(output_)) {
    if (e.path().extension() != ".index") out.push_back(e.path());
  }
  // "card<i>-<number>.<fourcc>": the number orders them.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    // Compared as numbers, so "card0-2" comes before "card0-10", which text order would reverse.
    // The stem needs digits after its first dash, or stoul throws.
    const auto num = [](const std::filesystem::path& p) {
      const std::string s = p.stem().string();
      return std::stoul(s.substr(s.find('-') + 1));
    };
    return num(a) < num(b);
  });
  return out;
}

// A missing index gives an empty list, and `header` keeps its old content when no header line is
// found.
std::vector<VirtualSdiCard::IndexLine> VirtualSdiCard::ReadIndex(const std::filesystem::path& stream,
                                                                 std::string* header) {
  std::ifstream in(stream.string() + ".index");
  std::vector<IndexLine> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0) {
      if (header != nullptr) *header = line;
      continue;
    }
    std::istringstream s(line);
    IndexLine l;
    s >> l.number >> l.bytes >> l.fourcc >> l.checksum >> l.micros;
    // A line with fewer than five readable fields, a blank one included, stops the test here
    // instead of passing as a frame of zeros.
    if (!s) throw std::runtime_error("bad index line: " + line);
    lines.push_back(l);
  }
  return lines;
}

namespace {

// Lowest byte first: 0x20010200 is stored as 00 02 01 20. The four bytes from `at` must already
// exist in the string.
void PutLe32(std::string* out, std::size_t at, std::uint32_t w) {
  for (int i = 0; i < 4; ++i) (*out)[at + static_cast<std::size_t>(i)] = static_cast<char>((w >> (8 * i)) & 0xFF);
}

}  // namespace

std::string PackV210(int width, int height, const Planes10& yuv) {
  // Rows are padded to whole 48-pixel blocks: 1920 pixels take 40 blocks or 5,120 bytes, and 1280
  // take 27 blocks or 3,456 bytes.
  const std::size_t row = static_cast<std::size_t>((width + 47) / 48) * 128;
  const int cw = (width + 1) / 2;
  std::string out(row * static_cast<std::size_t>(height), '\0');
  for (int y = 0; y < height; ++y) {
    // The last group of a row may reach past the picture, and the three readers give zero there.
    // At width 1280 the last group starts at pixel 1278, so its last four Y samples and last two
    // chroma pairs are zero.
    const auto Y = [&](int x) -> std::uint32_t { return x < width ? yuv.p0[static_cast<std::size_t>(y * width + x)] : 0; };
    const auto Cb = [&](int x) -> std::uint32_t { return x < cw ? yuv.p1[static_cast<std::size_t>(y * cw + x)] : 0; };
    const auto Cr = [&](int x) -> std::uint32_t { return x < cw ? yuv.p2[static_cast<std::size_t>(y * cw + x)] : 0; };
    for (int g = 0; g * 6 < width; ++g) {
      const int x = g * 6, c = g * 3;
      // A group of 6 pixels has 6 Y, 3 Cb and 3 Cr samples, which fill four words of three
      // samples, 16 bytes in all. Chroma advances by 3 for every 6 pixels.
      const std::size_t at = static_cast<std::size_t>(y) * row + static_cast<std::size_t>(g) * 16;
      // Samples run Cb, Y, Cr, Y through the words from the low bits up. Cb 512, Y 64 and Cr 512
      // make 0x20010200. Nothing is masked, so a sample above 1023 would spill into its neighbour.
      PutLe32(&out, at, Cb(c) | Y(x) << 10 | Cr(c) << 20);
      PutLe32(&out, at + 4, Y(x + 1) | Cb(c + 1) << 10 | Y(x + 2) << 20);
      PutLe32(&out, at + 8, Cr(c + 1) | Y(x + 3) << 10 | Cb(c + 2) << 20);
      PutLe32(&out, at + 12, Y(x + 4) | Cr(c + 2) << 10 | Y(x + 5) << 20);
    }
  }
  return out;
}

std::string PackR210(int width, int height, const Planes10& gbr) {
  std::string out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, '\0');
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i) {
    // The planes come as G, B, R, hence p2 in the top bits. Pure red, R 1023 with G and B 0, gives
    // 0x3FF00000, stored as 3F F0 00 00.
    const std::uint32_t w = static_cast<std::uint32_t>(gbr.p2[i]) << 20 | static_cast<std::uint32_t>(gbr.p0[i]) << 10 | gbr.p1[i];
    out[i * 4] = static_cast<char>(w >> 24);
    out[i * 4 + 1] = static_cast<char>(w >> 16);
    out[i * 4 + 2] = static_cast<char>(w >> 8);
    out[i * 4 + 3] = static_cast<char>(w);
  }
  return out;
}

namespace {

// Raw streams carry no header, so format and size must be stated, and before -i, where ffmpeg
// applies them to the input.
std::string InputArgs(const std::filesystem::path& stream, int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (stream.extension() == ".v210") return "-f v210 -s " + size + " -i '" + stream.string() + "'";
  return "-f rawvideo -vcodec r210 -pixel_format bgr0 -s " + size + " -i '" + stream.string() + "'";
}

// Bytes of one frame of the raw stream as ffmpeg's demuxers cut them: v210
// rows of 48-pixel groups in 128 bytes each, r210 read as bgr0 (4 bytes a
// pixel).
std::uint64_t StreamFrameBytes(const std::filesystem::path& stream, int width, int height) {
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  // At 1920 x 1080 this is 5,529,600 bytes, against 8,294,400 for r210. It must agree with the cut
  // InputArgs makes ffmpeg use, or single frames would be taken at wrong offsets.
  if (stream.extension() == ".v210") return (w + 47) / 48 * 128 * h;
  return w * h * 4;
}

// Copies frame `frame` of the stream alone into `to`; false when the stream
// is not whole frames of that size or has no such frame.
bool CopyStreamFrame(const std::filesystem::path& stream, std::uint64_t frameBytes, int frame,
                     const std::filesystem::path& to) {
  std::error_code ec;
  const std::uintmax_t total = std::filesystem::file_size(stream, ec);
  // The order counts: the zero test guards the division, and the sign test comes before the cast
  // that would turn -1 into a huge frame number.
  if (ec || frameBytes == 0 || frame < 0 || total % frameBytes != 0 ||
      static_cast<std::uint64_t>(frame) >= total / frameBytes) {
    return false;
  }
  std::ifstream in(stream, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(frameBytes), '\0');
  in.seekg(static_cast<std::streamoff>(frameBytes * static_cast<std::uint64_t>(frame)));
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
  std::ofstream outFile(to, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(outFile.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

}  // namespace

// `out` is left untouched unless the decode succeeded and had the expected size.
bool DecodeStreamFrame(const std::filesystem::path& stream, int width, int height, int frame, Planes10* out) {
  const bool yuv = stream.extension() == ".v210";
  TempDir tmp;
  const auto raw = tmp / "frame.raw";
  // A raw stream is its frames end to end, each decoded on its own: ffmpeg
  // gets the one frame asked for, instead of decoding every frame before it
  // (a test reading each frame of a long stream in turn would decode the
  // stream's first frames over and over). A stream that is not whole frames
  // of the size goes to ffmpeg whole.
  std::filesystem::path input = stream;
  // The frame's number within the chosen input: it becomes 0 once the frame has been copied out
  // alone.
  int at = frame;
  const std::filesystem::path alone = tmp / ("frame" + stream.extension().string());
  if (CopyStreamFrame(stream, StreamFrameBytes(stream, width, height), frame, alone)) {
    input = alone;
    at = 0;
  }
  // The comma inside eq() is escaped for ffmpeg, which would otherwise take it as the end of the
  // filter; the single quotes keep the shell from removing the backslash.
  if (!Ffmpeg(InputArgs(input, width, height) + " -vf 'select=eq(n\\," + std::to_string(at) +
              ")' -frames:v 1 -f rawvideo -pix_fmt " + (yuv ? "yuv422p10le" : "gbrp10le") + " '" + raw.string() + "'")) {
    return false;
  }
  const std::string bytes = ReadFile(raw);
  const std::size_t n0 = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t n1 = yuv ? static_cast<std::size_t>((width + 1) / 2) * static_cast<std::size_t>(height) : n0;
  // Catches an output file without the picture, as when the stream has no such frame. For v210 at
  // 1920 x 1080, n0 is 2,073,600 and n1 1,036,800, so 8,294,400 bytes are due.
  if (bytes.size() != 2 * (n0 + 2 * n1)) return false;
  // The planes lie end to end, two bytes a sample, so the offsets are twice the sample counts
  // before them.
  out->p0 = LittleEndianWords(bytes.data(), n0);
  out->p1 = LittleEndianWords(bytes.data() + 2 * n0, n1);
  out->p2 = LittleEndianWords(bytes.data() + 2 * (n0 + n1), n1);
  return true;
}

int DecodeStreamFrames(const std::filesystem::path& stream, int width, int height,
                       const std::function<void(int frame, const Planes10& planes)>& visit) {
  // No picture of no samples: the reads below would never end.
  if (width <= 0 || height <= 0) return -1;
  const bool yuv = stream.extension() == ".v210";
  const std::size_t n0 = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t n1 = yuv ? static_cast<std::size_t>((width + 1) / 2) * static_cast<std::size_t>(height) : n0;
  const std::size_t frameBytes = 2 * (n0 + 2 * n1);
  const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin " + InputArgs(stream, width, height) +
                              " -f rawvideo -pix_fmt " + (yuv ? "yuv422p10le" : "gbrp10le") + " - 2>/dev/null";
  // Opened directly because Run would collect the whole output before returning.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string bytes(frameBytes, '\0');
  int frames = 0;
  // fread waits for a full frame, so a short count means the output has ended or failed; the last
  // count is kept for the check after the loop.
  std::size_t got = 0;
  // Each frame as it arrives: a long stream is never held whole.
  while ((got = std::fread(bytes.data(), 1, frameBytes, pipe)) == frameBytes) {
    Planes10 planes;
    planes.p0 = LittleEndianWords(bytes.data(), n0);
    planes.p1 = LittleEndianWords(bytes.data() + 2 * n0, n1);
    planes.p2 = LittleEndianWords(bytes.data() + 2 * (n0 + n1), n1);
    // The planes live for this call, so a visitor that needs them later must copy them.
    visit(frames++, planes);
  }
  const int status = ::pclose(pipe);
  // A remainder other than 0 is a frame cut short. The visitor has by then seen the whole frames
  // before it, so -1 does not mean that it was never called.
  return status == 0 && got == 0 ? frames : -1;
}

int CountStreamFrames(const std::filesystem::path& stream, int width, int height) {
  const auto [status, text] =
      Run("ffmpeg -hide_banner -loglevel error -nostdin " + InputArgs(stream, width, height) + " -f framemd5 -");
  if (status != 0) return -1;
  int frames = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // framemd5 prints one line per frame after header lines that begin with '#'.
    if (!line.empty() && line[0] != '#') ++frames;
  }
  return frames;
}

}  // namespace testsupport
