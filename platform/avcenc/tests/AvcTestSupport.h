// A memory output stream and 4:2:2 frames for the H.264 encoder's tests.
#pragma once

#include "avcenc/AvcEncoder.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace avctest {

// One picture at a time into a buffer of `capacity` bytes; records the
// calls. The bufstream is the first member, so the stream's callbacks find
// the record from the stream pointer.
struct MemoryStream {
  bufstream bs{};
  std::vector<std::uint8_t> buffer;
  std::uint32_t confirmed = 0;
  std::uint32_t length = 0;  // from the frame-bytes information
  std::vector<std::uint32_t> lengths;
  std::uint32_t largestRequest = 0;

  explicit MemoryStream(std::uint32_t capacity) : buffer(capacity) {
    bs.usable_bytes = [](bufstream* s) { return self(s)->cap() - self(s)->confirmed; };
    bs.request = [](bufstream* s, std::uint32_t n) -> std::uint8_t* {
      auto* m = self(s);
      if (n > m->largestRequest) m->largestRequest = n;
      return n <= m->cap() ? m->buffer.data() : nullptr;
    };
    bs.confirm = [](bufstream* s, std::uint32_t n) {
      self(s)->confirmed += n;
      return n;
    };
    bs.copybytes = [](bufstream* s, std::uint8_t* data, std::uint32_t n) -> std::uint32_t {
      std::uint8_t* p = s->request(s, n);
      if (p == nullptr) return 0;
      std::memcpy(p, data, n);
      return s->confirm(s, n);
    };
    bs.chunk_size = [](bufstream* s) { return self(s)->cap(); };
    bs.auxinfo = [](bufstream* s, std::uint32_t, std::uint32_t id, void* data, std::uint32_t) -> std::uint32_t {
      if (id == H264_AUXINFO_FRAME_BYTES && data != nullptr) {
        std::memcpy(&self(s)->length, data, 4);
        self(s)->lengths.push_back(self(s)->length);
      }
      return 0;
    };
    bs.drive_ptr = this;
    bs.flags = 1;
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  std::uint32_t cap() const { return static_cast<std::uint32_t>(buffer.size()); }
  std::string picture() const { return std::string(reinterpret_cast<const char*>(buffer.data()), length); }
  static MemoryStream* self(bufstream* s) { return static_cast<MemoryStream*>(s->drive_ptr); }
};

// Planar 4:2:2 10-bit frame in 16-bit words: Y, Cb, Cr, (width / 2) chroma
// samples a row.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> y, cb, cr;

  // The W210 descriptor: luma, then Cr, then Cb.
  h264_frame descriptor() {
    h264_frame f{};
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    f.plane[0] = {reinterpret_cast<std::uint8_t*>(y.data()), 2 * w, w, h};
    f.plane[1] = {reinterpret_cast<std::uint8_t*>(cr.data()), w, w, h};
    f.plane[2] = {reinterpret_cast<std::uint8_t*>(cb.data()), w, w, h};
    f.fourcc = H264_FOURCC_W210;
    return f;
  }
};

inline Frame SmoothFrame(int width, int height, int frame) {
  Frame p;
  p.width = width;
  p.height = height;
  const int cw = width / 2;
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

inline Frame NoiseFrame(int width, int height, unsigned seed) {
  Frame p;
  p.width = width;
  p.height = height;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, 1023);
  auto fill = [&](std::vector<std::uint16_t>& v, std::size_t n) {
    v.resize(n);
    for (auto& s : v) s = static_cast<std::uint16_t>(d(rng));
  };
  fill(p.y, static_cast<std::size_t>(width) * height);
  fill(p.cb, static_cast<std::size_t>(width / 2) * height);
  fill(p.cr, static_cast<std::size_t>(width / 2) * height);
  return p;
}

inline std::uint32_t U32At(const std::vector<unsigned char>& r, std::size_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, r.data() + offset, 4);
  return v;
}

inline void PutU32(std::vector<unsigned char>& r, std::size_t offset, std::uint32_t v) {
  std::memcpy(r.data() + offset, &v, 4);
}

}  // namespace avctest
