// The kit's file device: unbuffered reading and seeking of one file by its
// descriptor. The buffering belongs to the stream built over it; the kit's
// readers also read it at file offsets, past that buffer.
#pragma once

#include <cstdint>
#include <ios>
#include <string>

namespace grvn {

class file_device {
 public:
  file_device() = default;
  // Opens the file read-only; is_open() tells whether that succeeded.
  explicit file_device(const std::wstring& path);
  ~file_device();
  file_device(const file_device&) = delete;
  file_device& operator=(const file_device&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Up to n bytes into s; the count read, or -1 at the end of the file. A
  // read error throws std::ios_base::failure.
  std::streamsize read(char* s, std::streamsize n);
  // Up to n bytes at the file offset, without moving the file position: the
  // count read, 0 at the end of the file. A read error throws
  // std::ios_base::failure.
  std::streamsize read_at(char* s, std::streamsize n, std::int64_t offset);
  // Moves the file position; returns the new position. A failed seek throws
  // std::ios_base::failure.
  std::int64_t seek(std::int64_t off, std::ios_base::seekdir way);
  void close();
  std::streamsize optimal_buffer_size() const { return 16384; }

 private:
  int fd_ = -1;
};

}  // namespace grvn
