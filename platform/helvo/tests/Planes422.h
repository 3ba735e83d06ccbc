// Planar 10-bit Y'CbCr 4:2:2 pictures in 16-bit words for the encoder
// tests: a smooth picture that moves with the frame number (each frame
// differs and survives coding closely), a soft gradient under fine grain of a
// few code values (as a camera gives: the grain decides the size) and
// full-range noise (the hardest picture to keep within a budget). Shared by the recording-codec and the
// H.264 encoder tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace picturetest {

// Y, Cb, Cr planes; (width + 1) / 2 chroma samples a row.
struct Planes422 {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> y, cb, cr;
};

inline Planes422 SmoothPlanes(int width, int height, int frame) {
  Planes422 p;
  p.width = width;
  p.height = height;
  const int cw = (width + 1) / 2;
  p.y.resize(static_cast<std::size_t>(width) * height);
  p.cb.resize(static_cast<std::size_t>(cw) * height);
  p.cr.resize(p.cb.size());
  for (int r = 0; r < height; ++r) {
    for (int x = 0; x < width; ++x) {
      p.y[static_cast<std::size_t>(r) * width + x] =
          static_cast<std::uint16_t>(64 + ((x + r + frame * 40) * 876 / (width + height + 400)) % 876);
    }
    for (int x = 0; x < cw; ++x) {
      p.cb[static_cast<std::size_t>(r) * cw + x] = static_cast<std::uint16_t>(300 + (x * 400) / cw);
      p.cr[static_cast<std::size_t>(r) * cw + x] = static_cast<std::uint16_t>(700 - (r * 400) / height);
    }
  }
  return p;
}

inline Planes422 GrainPlanes(int width, int height, unsigned seed) {
  Planes422 p;
  p.width = width;
  p.height = height;
  const int cw = (width + 1) / 2;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-3, 3);
  p.y.resize(static_cast<std::size_t>(width) * height);
  p.cb.resize(static_cast<std::size_t>(cw) * height);
  p.cr.resize(p.cb.size());
  for (int r = 0; r < height; ++r) {
    for (int x = 0; x < width; ++x) {
      const int base = 200 + 500 * (x + r) / (width + height);
      p.y[static_cast<std::size_t>(r) * width + x] = static_cast<std::uint16_t>(base + d(rng) + d(rng));
    }
    for (int x = 0; x < cw; ++x) {
      p.cb[static_cast<std::size_t>(r) * cw + x] = static_cast<std::uint16_t>(450 + 100 * r / height + d(rng));
      p.cr[static_cast<std::size_t>(r) * cw + x] = static_cast<std::uint16_t>(560 - 100 * x / cw + d(rng));
    }
  }
  return p;
}

inline Planes422 NoisePlanes(int width, int height, unsigned seed) {
  Planes422 p;
  p.width = width;
  p.height = height;
  const int cw = (width + 1) / 2;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, 1023);
  auto fill = [&](std::vector<std::uint16_t>& v, std::size_t n) {
    v.resize(n);
    for (auto& s : v) s = static_cast<std::uint16_t>(d(rng));
  };
  fill(p.y, static_cast<std::size_t>(width) * height);
  fill(p.cb, static_cast<std::size_t>(cw) * height);
  fill(p.cr, static_cast<std::size_t>(cw) * height);
  return p;
}

}  // namespace picturetest
