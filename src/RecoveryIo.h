// The file calls under Orvend's file channels, inside the library (not
// exported). Tests and the fuzzer put their own in place to fail a chosen
// read or write, count bytes or keep the files in memory.
#pragma once

#include "platform/os/FileReplace.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

namespace orvend {

// The system's calls; every operation sets errno the way the system call
// does when it fails.
class FileSystem {
 public:
  virtual ~FileSystem();

  // The entry named like the last part of path inside its folder, case
  // ignored; path itself when there is none.
  virtual std::string resolve(const std::string& path);
  // open(O_RDONLY | O_CLOEXEC): a descriptor or -1.
  virtual int openRead(const std::string& path);
  // A file that must not exist yet (O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
  // mode 0666 before the umask): a descriptor or -1.
  virtual int createNew(const std::string& path);
  // fstat's size; false when it cannot be read.
  virtual bool fileSize(int fd, std::int64_t& size);
  virtual ssize_t pread(int fd, void* buffer, std::size_t count, std::int64_t offset);
  virtual ssize_t pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset);
  virtual void close(int fd);
  // True when any entry of that name exists (a dangling link too).
  virtual bool entryExists(const std::string& path);
  // Moves from to to unless an entry named to exists.
  virtual platform::os::NewFile publish(const std::string& from, const std::string& to);
  virtual void remove(const std::string& path);
};

// The calls the next job uses: the system's unless a ScopedFileSystem is
// alive.
FileSystem& CurrentFileSystem();

// Puts fs in place for its lifetime and the previous one back after.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& fs);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace orvend
