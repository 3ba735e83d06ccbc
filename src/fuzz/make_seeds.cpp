// Writes the fuzzer's seeds: interrupted pairs from the recorder-layout
// fixture writer, as a 4-byte little-endian clip length, the clip file and
// the reserve file.
#include "RecorderFixture.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The stream goes out whole and in one piece. The length in front is what splits it: its first cut
// bytes are the clip file, and the rest, with the zero fill behind it, is the reserve file.
void seed(const std::string& path, const recorder::Bytes& stream, std::size_t cut, std::size_t zeroFill) {
  std::ofstream out(path, std::ios::binary);
  const std::uint32_t clip = static_cast<std::uint32_t>(cut);
  // Shifting gives the same byte order on every host: a cut of 0x00012C08 is written as 08 2C 01
  // 00.
  const unsigned char length[4] = {static_cast<unsigned char>(clip), static_cast<unsigned char>(clip >> 8),
                                   static_cast<unsigned char>(clip >> 16), static_cast<unsigned char>(clip >> 24)};
  out.write(reinterpret_cast<const char*>(length), 4);
  out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  const std::string zeros(zeroFill, '\0');
  out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  recorder::Options o;
  o.editUnitSize = 65536 + 2048;
  const recorder::Recording rec(o);
  const recorder::Bytes stream = rec.stream(5);
  const std::size_t header = rec.header().size();
  // The cut falls 3000 bytes into the third unit of 67584 bytes, so the reserve part opens with
  // that unit's other 64584 bytes.
  seed(dir + "/interrupted", stream, header + 2 * o.editUnitSize + 3000, o.editUnitSize);
  seed(dir + "/reserve-only", stream, 0, 0);
  seed(dir + "/clip-only", stream, stream.size(), 0);
  o.editRate = {25, 1};
  o.width = 2048;
  o.height = 1080;
  const recorder::Recording small(o);
  // A cut exactly between two units: the reserve part starts with a whole unit and there is
  // nothing to join.
  seed(dir + "/boundary", small.stream(3), small.header().size() + o.editUnitSize, 0);
  return 0;
}
