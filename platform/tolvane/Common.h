// Small helpers shared by the development code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tolvane/Tolvane.h"

namespace tolvane_dev::detail {

#define TOLVANE_INLINE inline __attribute__((always_inline))

// Owning buffer of trivially copyable elements, 64-byte aligned, contents
// left uninitialised. resize() keeps nothing.
template <typename T>
class AlignedBuffer {
 public:
  AlignedBuffer() = default;
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  AlignedBuffer(AlignedBuffer&& o) noexcept : data_(o.data_), size_(o.size_) {
    o.data_ = nullptr;
    o.size_ = 0;
  }
  AlignedBuffer& operator=(AlignedBuffer&& o) noexcept {
    if (this != &o) {
      std::free(data_);
      data_ = o.data_;
      size_ = o.size_;
      o.data_ = nullptr;
      o.size_ = 0;
    }
    return *this;
  }
  ~AlignedBuffer() { std::free(data_); }

  // Makes room for n elements; throws std::bad_alloc.
  void resize(size_t n) {
    if (n == size_) return;
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    if (n == 0) return;
    if (n > SIZE_MAX / sizeof(T) - 64) throw std::bad_alloc();
    size_t bytes = (n * sizeof(T) + 63) / 64 * 64;
    void* p = std::aligned_alloc(64, bytes);
    if (!p) throw std::bad_alloc();
    data_ = static_cast<T*>(p);
    size_ = n;
  }
  void reset() { resize(0); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

// The last error of an object: a status and a short text.
class ErrorState {
 public:
  // Records the failure and returns its code, so callers can write
  // "return err.fail(kInvalidArgument, "...")".
  int32_t fail(int32_t code, const std::string& text) {
    code_ = code;
    text_ = text;
    return code;
  }
  int32_t copyTo(char* out, uint32_t size) const {
    if (!out || size == 0) return kInvalidArgument;
    size_t n = text_.size() < size - 1 ? text_.size() : size - 1;
    std::memcpy(out, text_.data(), n);
    out[n] = '\0';
    return kOk;
  }
  void clear() {
    code_ = kOk;
    text_.clear();
  }

 private:
  int32_t code_ = kOk;
  std::string text_;
};

// Little-endian loads and stores that do not care about alignment.
TOLVANE_INLINE uint16_t loadLE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
TOLVANE_INLINE uint32_t loadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
TOLVANE_INLINE void storeLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
TOLVANE_INLINE void storeLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tolvane_dev::detail
