// Pictures, settings records and an encoder holder shared by the encoder's
// test sources.
#pragma once

#include "helvo/HelvoEncoder.h"
#include "Planes422.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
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
struct Picture : picturetest::Planes422 {
  std::uint32_t bytes(int plane) const {
    const auto& p = plane == 0 ? y : plane == 1 ? cb : cr;
    return static_cast<std::uint32_t>(p.size() * 2);
  }
};

inline Picture Smooth(int width, int height, int frame) { return {picturetest::SmoothPlanes(width, height, frame)}; }

inline Picture Grain(int width, int height, unsigned seed) { return {picturetest::GrainPlanes(width, height, seed)}; }

inline Picture Noise(int width, int height, unsigned seed) { return {picturetest::NoisePlanes(width, height, seed)}; }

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
