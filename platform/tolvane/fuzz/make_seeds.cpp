// Writes a few small frames of our RAW coding as fuzzing seeds.
#include <cstdio>
#include <string>
#include <vector>

#include "tolvane/Tolvane.h"

// Encodes one synthetic mosaic for each pairing of four Bayer phases with wavelet levels 0, 1 and
// 3, into the existing directory given as first argument; a failed encode or open stops the run
// with status 1.
int main(int argc, char** argv) {
  if (argc < 2) return 1;
  using namespace tolvane_dev;
  int n = 0;
  for (uint32_t phase = 0; phase < 4; ++phase)
    for (uint32_t levels : {0u, 1u, 3u}) {
      RawFrameInfo info;
      info.width = 32 - 4 * (phase & 1);
      // Both sizes must stay even; levels 1 and 3 give 26, which halves to an odd 13.
      info.height = 32 - 6 * (levels & 1);
      info.bitDepth = 12;
      info.bayerPhase = phase;
      info.waveletLevels = levels;
      std::vector<uint16_t> m(size_t(info.width) * info.height);
      for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint16_t>((i * 2654435761u) >> 20);
      std::vector<uint8_t> out(rawFrameByteSize(info.width, info.height));
      size_t written = 0;
      if (encodeRawFrame(info, m.data(), 0, out.data(), out.size(), &written) != kOk) return 1;
      // Numbering runs across both loops: phase 1 with 0 levels becomes seed3.raw.
      std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++) + ".raw";
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return 1;
      std::fwrite(out.data(), 1, written, f);
      std::fclose(f);
    }
  return 0;
}
