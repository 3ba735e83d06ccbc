// libFuzzer harness of Orvend: the input is split into a clip file and a
// reserve file (a 4-byte little-endian clip length first), kept in memory
// through the library's file calls, and rebuilt; the product version is read
// from the same pair. Every failure must be a ClipRecoveryException.
#include "Orvend.h"
#include "RecoveryIo.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Files in memory: the two sources and whatever the job creates.
class MemoryFiles : public orvend::FileSystem {
 public:
  std::map<std::string, std::vector<std::uint8_t>> files;

  std::string resolve(const std::string& path) override { return path; }
  int openRead(const std::string& path) override { return open(path); }
  int createNew(const std::string& path) override {
    if (files.count(path) != 0) {
      errno = EEXIST;
      return -1;
    }
    files[path];
    return open(path);
  }
  bool fileSize(int fd, std::int64_t& size) override {
    size = static_cast<std::int64_t>(files[open_.at(fd)].size());
    return true;
  }
  ssize_t pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    const auto& f = files[open_.at(fd)];
    if (offset < 0) {
      errno = EINVAL;
      return -1;
    }
    if (static_cast<std::uint64_t>(offset) >= f.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, f.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, f.data() + offset, n);
    return static_cast<ssize_t>(n);
  }
  ssize_t pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset) override {
    auto& f = files[open_.at(fd)];
    // Targets beyond 64 MiB count as a full disk.
    if (offset < 0 || static_cast<std::uint64_t>(offset) + count > (64u << 20)) {
      errno = ENOSPC;
      return -1;
    }
    if (f.size() < offset + count) f.resize(offset + count);
    std::memcpy(f.data() + offset, buffer, count);
    return static_cast<ssize_t>(count);
  }
  void close(int fd) override { open_.erase(fd); }
  bool entryExists(const std::string& path) override { return files.count(path) != 0; }
  platform::os::NewFile publish(const std::string& from, const std::string& to) override {
    if (files.count(to) != 0) return platform::os::NewFile::Exists;
    files[to] = std::move(files[from]);
    files.erase(from);
    return platform::os::NewFile::Written;
  }
  void remove(const std::string& path) override { files.erase(path); }

 private:
  int open(const std::string& path) {
    if (files.count(path) == 0) {
      errno = ENOENT;
      return -1;
    }
    open_[next_] = path;
    return next_++;
  }
  std::map<int, std::string> open_;
  int next_ = 3;
};

class QuietSink : public ProcessCallback {
 public:
  void progress(unsigned int percent) override { last = percent; }
  unsigned int last = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The scan's console line is not wanted here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t clipLength = 0;
  std::memcpy(&clipLength, data, 4);
  data += 4;
  size -= 4;
  clipLength = static_cast<std::uint32_t>(clipLength % (size + 1));

  MemoryFiles files;
  files.files["/mem/A001.mxf"].assign(data, data + clipLength);
  files.files["/mem/A001.rsv"].assign(data + clipLength, data + size);
  orvend::ScopedFileSystem use(files);

  ClipRecovery job(L"/mem/out.mxf", L"/mem/A001.rsv");
  char version[10] = {};
  job.getProductVersion(version, sizeof version);
  QuietSink sink;
  job.setCallback(&sink);
  try {
    const int status = job.doClipRecovery();
    if (status < 1 || status > 11 || sink.last != 100 || files.files.count("/mem/out.mxf") == 0) __builtin_trap();
  } catch (const ClipRecoveryException& e) {
    // A failure leaves nothing but the two sources.
    if (e.code() < 1 || e.code() > 15 || files.files.size() != 2) __builtin_trap();
  }
  return 0;
}
