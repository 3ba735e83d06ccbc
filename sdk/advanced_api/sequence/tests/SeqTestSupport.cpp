/*
 * Fixture helpers that run shell commands and build media files for tests. Shell commands run
 * through one function that captures standard output, and the quoting helper prepares paths for
 * them. The image and audio writers assemble a whole file in memory, header first, then hand it to
 * the shared byte writer. File read and write helpers throw on failure, whereas command failures
 * come back as an exit code or false.
 */
#include "SeqTestSupport.h"


#include <cstdio>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <stdexcept>

namespace seq_test {

std::pair<int, std::string> Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  // A code of -1 means the pipe could not be opened or, below, that the shell did not exit
  // normally, for instance when killed by a signal.
  if (pipe == nullptr) return {-1, out};
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // Output is drained to the end first, since closing early could cut off a command that is still
  // writing.
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string Q(const fs::path& p) {
  std::string s = "'";
  for (char c : p.string()) {
    if (c == '\'') {
      // A single-quoted shell string cannot contain a quote, so this closes it, adds an escaped
      // quote and reopens: it's becomes 'it'\''s'.
      s += "'\\''";
    } else {
      s += c;
    }
  }
  return s + "'";
}

bool Tool(const std::string& program, const std::string& args) { return Shell(program + " " + args).first == 0; }

Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::uint32_t Pattern10(std::uint32_t x, std::uint32_t y, std::uint32_t c) { return (x * 29 + y * 53 + c * 311) % 1024; }

void WritePpm10(const fs::path& p, std::uint32_t width, std::uint32_t height,
                std::uint32_t (*value)(std::uint32_t, std::uint32_t, std::uint32_t)) {
  std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
  Bytes bytes(header.begin(), header.end());
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::uint32_t c = 0; c < 3; ++c) {
        const std::uint32_t v = value(x, y, c);
        // Repeating the top bits in the low six stretches 10 bits over the full 16-bit range: 1023
        // gives 65472 | 63 = 65535, and 0 stays 0.
        const std::uint32_t wide = (v << 6) | (v >> 4);
        // PPM stores 16-bit samples high byte first.
        bytes.push_back(static_cast<std::uint8_t>(wide >> 8));
        bytes.push_back(static_cast<std::uint8_t>(wide));
      }
    }
  }
  WriteBytes(p, bytes);
}

namespace {
void PutLe(Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

void WriteWav(const fs::path& p, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
              const Bytes& samples) {
  Bytes b{'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the data
  // header make 36.
  PutLe(b, static_cast<std::uint32_t>(36 + samples.size()), 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(b, 16, 4);
  PutLe(b, 1, 2);
  PutLe(b, channels, 2);
  PutLe(b, rate, 4);
  PutLe(b, rate * channels * (bits / 8u), 4);
  PutLe(b, static_cast<std::uint32_t>(channels * (bits / 8u)), 2);
  PutLe(b, bits, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  PutLe(b, static_cast<std::uint32_t>(samples.size()), 4);
  b.insert(b.end(), samples.begin(), samples.end());
  WriteBytes(p, b);
}

void CopyFrames(const fs::path& source, const fs::path& folder, const std::string& prefix, int digits,
                std::int64_t first, std::int64_t last, const std::string& extension) {
  for (std::int64_t n = first; n <= last; ++n) {
    std::ostringstream name;
    // The width is a minimum and applies only to the next insertion, so it must directly precede
    // n: with 4 digits, 12 becomes 0012.
    name << prefix << std::setw(digits) << std::setfill('0') << n << extension;
    fs::copy_file(source, folder / name.str(), fs::copy_options::overwrite_existing);
  }
}

void PutU32(Bytes& b, std::size_t offset, std::uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i) {
    const int shift = bigEndian ? 24 - 8 * i : 8 * i;
    // Overwrites in place; at() throws when the offset runs past the end instead of growing the
    // buffer.
    b.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> shift);
  }
}


}  // namespace seq_test
