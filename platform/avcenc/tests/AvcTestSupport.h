// A memory output stream and 4:2:2 frames for the H.264 encoder's tests.
#pragma once

#include "avcenc/AvcEncoder.h"
#include "Planes422.h"

#include <cstdint>
#include <cstring>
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

// Planar 4:2:2 10-bit frame in 16-bit words: Y, Cb, Cr.
struct Frame : picturetest::Planes422 {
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

// The pictures of even width these tests use: width / 2 chroma samples a row.
inline Frame SmoothFrame(int width, int height, int frame) { return {picturetest::SmoothPlanes(width, height, frame)}; }

inline Frame NoiseFrame(int width, int height, unsigned seed) { return {picturetest::NoisePlanes(width, height, seed)}; }

inline std::uint32_t U32At(const std::vector<unsigned char>& r, std::size_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, r.data() + offset, 4);
  return v;
}

inline void PutU32(std::vector<unsigned char>& r, std::size_t offset, std::uint32_t v) {
  std::memcpy(r.data() + offset, &v, 4);
}

}  // namespace avctest
