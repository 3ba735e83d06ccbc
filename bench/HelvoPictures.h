// Pictures for the recording-codec benchmarks: 10-bit 4:2:2 planes in
// 16-bit words (Y, Cb, Cr, as the encoder layer and yuv422p10le lay them
// out), a moving gradient with some texture so the coder has real work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace helvobench {

struct Planes {
  std::vector<std::uint16_t> y, cb, cr;
  Planes(int w, int h, int frame) : y(static_cast<std::size_t>(w) * h), cb(static_cast<std::size_t>(w / 2) * h), cr(cb.size()) {
    for (int r = 0; r < h; ++r) {
      for (int x = 0; x < w; ++x) {
        y[static_cast<std::size_t>(r) * w + x] =
            static_cast<std::uint16_t>(64 + ((x + r + frame * 8) % 800) + ((x * 7 + r * 13) % 17));
      }
      for (int x = 0; x < w / 2; ++x) {
        cb[static_cast<std::size_t>(r) * (w / 2) + x] = static_cast<std::uint16_t>(400 + (x % 200));
        cr[static_cast<std::size_t>(r) * (w / 2) + x] = static_cast<std::uint16_t>(600 - (r % 200));
      }
    }
  }
};

}  // namespace helvobench
