// Pictures, settings records and an encoder holder shared by the encoder's
// test sources.
#pragma once

#include "helvo/HelvoEncoder.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace helvotest {

struct EncoderDeleter {
  void operator()(helvo::HelvoEncoder* e) const { destroyTavrinHelvoEncoder(e); }
};
using EncoderPtr = std::unique_ptr<helvo::HelvoEncoder, EncoderDeleter>;

inline EncoderPtr MakeEncoder() { return EncoderPtr(createTavrinHelvoEncoder()); }

// The 120-byte settings record: threaded mode (byte 44 and 66), profile code
// and flag, thread count at 68; the fixed words as the writers fill them.
inline std::array<unsigned char, 120> Settings(bool threaded, std::uint32_t profileCode, bool profileFlag,
                                               std::uint32_t threads) {
  std::array<unsigned char, 120> r{};
  auto put = [&r](std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[off + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put(0, 120);
  put(12, 10);
  put(16, 0xFFFFFFFFu);
  put(20, 0xFFFFFFFFu);
  put(24, 2);
  put(28, 2);
  put(44, threaded ? 1 : 0);
  put(48, profileCode);
  r[64] = profileFlag ? 1 : 0;
  r[66] = threaded ? 1 : 0;
  put(68, threads);
  put(72, 40);
  return r;
}

// Three planes of 10-bit samples in 16-bit words, 4:2:2.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> y, cb, cr;

  std::uint32_t bytes(int plane) const {
    const auto& p = plane == 0 ? y : plane == 1 ? cb : cr;
    return static_cast<std::uint32_t>(p.size() * 2);
  }
};

// A smooth picture whose content moves with the frame number, so each
// frame differs and survives coding closely.
inline Picture Smooth(int width, int height, int frame) {
  Picture p;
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

// Full-range 10-bit noise: the hardest picture to keep within a budget.
inline Picture Noise(int width, int height, unsigned seed) {
  Picture p;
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

inline std::int32_t EncodeSync(helvo::HelvoEncoder& e, const Picture& p, std::vector<unsigned char>& out,
                               std::uint32_t room) {
  out.assign(room, 0);
  std::uint32_t bytes = room;
  const std::int32_t rc =
      e.Encode(p.y.data(), p.bytes(0), p.cb.data(), p.bytes(1), p.cr.data(), p.bytes(2), false, out.data(), &bytes, 0);
  if (rc == helvo::HELVO_OK) out.resize(bytes);
  return rc;
}

inline std::int32_t Submit(helvo::HelvoEncoder& e, const Picture& p) {
  std::uint32_t bytes = 0;
  return e.Encode(p.y.data(), p.bytes(0), p.cb.data(), p.bytes(1), p.cr.data(), p.bytes(2), false, nullptr, &bytes, 0);
}

}  // namespace helvotest
