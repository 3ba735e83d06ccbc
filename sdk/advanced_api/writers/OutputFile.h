// COutputFile: a file the writers fill through one buffer of their own, with
// every failure of a write, a flush or the close reported (a full disk
// never reads as success). The file is created new, without following or
// replacing an entry of that name, or truncated when the caller overwrites
// on purpose. Writes go to the current position; a writer may move it
// (OpenEXR's line offset table) or patch bytes at an offset (the sizes of a
// WAV header) without moving it.
//
// One thread uses an object at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

class FailureCause;

class COutputFile {
 public:
  // The stream buffer of the sequence writers: 1 MiB.
  static constexpr std::size_t kDefaultBuffer = 0x100000;

  COutputFile() = default;
  // The first failure is also told to `cause` (the file's folder and the
  // system's reason), which must outlive this object.
  explicit COutputFile(FailureCause* cause) : m_cause(cause) {}
  // Closes a file still open, without reporting.
  ~COutputFile();
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;

  // Creates the file for writing with a zero-filled, 32-byte aligned buffer
  // of `bufferBytes`. exclusive: fails when any entry of that name exists
  // (a symbolic link included); otherwise an existing file is truncated.
  // False (errno in Error()) when the file cannot be created.
  bool Create(const std::filesystem::path& path, bool exclusive, std::size_t bufferBytes = kDefaultBuffer);
  bool IsOpen() const { return m_fd >= 0; }

  // Appends at the current position. False once any write has failed.
  bool Write(const void* data, std::size_t bytes);
  // Where the next write goes.
  std::uint64_t Position() const { return m_base + m_used; }
  // Writes the buffer out and moves the position.
  bool Seek(std::uint64_t position);
  // Writes the buffer out, then bytes at `offset`; the position stays.
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t bytes);
  bool Flush();
  // Writes the buffer out and closes the file. False when this or any
  // earlier write failed, or closing failed. The object can be reused.
  bool Close();

  bool Failed() const { return m_failed; }
  int Error() const { return m_error; }

 private:
  bool WriteOut(std::uint64_t offset, const std::uint8_t* data, std::size_t bytes);
  void Fail(int error);

  struct FreeBuffer {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };

  FailureCause* m_cause = nullptr;
  std::filesystem::path m_path;
  int m_fd = -1;
  std::unique_ptr<std::uint8_t, FreeBuffer> m_buffer;
  std::size_t m_capacity = 0;
  std::size_t m_used = 0;    // bytes waiting in the buffer
  std::uint64_t m_base = 0;  // file offset of the buffer's first byte
  bool m_failed = false;
  int m_error = 0;
};
