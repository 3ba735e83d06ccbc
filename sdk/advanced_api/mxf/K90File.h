// File access of the K90 RAW frame reader: page-aligned buffers, files read
// unbuffered (O_DIRECT with pread) where the file system allows it and
// buffered where it refuses, and the sector size that unbuffered reads of a
// path must align to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

struct K90AlignedFree {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
// Memory aligned to the page size; null when it could not be allocated.
using K90AlignedBuffer = std::unique_ptr<std::uint8_t, K90AlignedFree>;
K90AlignedBuffer AllocK90Buffer(std::size_t size);

class CK90File {
 public:
  CK90File() = default;
  ~CK90File();
  CK90File(const CK90File&) = delete;
  CK90File& operator=(const CK90File&) = delete;

  // Opens an existing file for reading; unbuffered when asked, falling back
  // to buffered reads when the file system refuses unbuffered ones.
  bool Open(const std::wstring& path, bool unbuffered);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  bool IsUnbuffered() const { return m_direct; }

  // Reads up to `length` bytes at `offset` into `buffer` (for unbuffered
  // files: offset, length and address aligned to the sector size). Returns
  // the bytes read, fewer only at the end of the file, or -1 with errno set.
  // An unbuffered read the file system refuses is retried buffered.
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t length);

 private:
  bool SwitchToBuffered();

  int m_fd = -1;
  bool m_direct = false;
  std::string m_path;
};

// Sector size for unbuffered reads of the file at `path`: the logical block
// size (512, 1024, 2048 or 4096) of the fixed drive that holds it; 0 (read
// buffered) when the path or one of its folders is missing or is a symbolic
// link (logged "Found linked path %s"), or the drive is not fixed, or its
// block size is unknown or another value.
std::uint32_t GetK90SectorSize(const std::wstring& path);
