#include "rawdev/FileReplace.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace rawdev_io {

namespace {

std::atomic<unsigned long> g_tempSerial{0};

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes) {
  // Two writers of the same target (two loads of one cube at once) each use
  // their own temporary file; the last rename wins with a whole file.
  const std::string suffix = ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++g_tempSerial);
  std::filesystem::path temp = target;
  temp += suffix;

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (::close(fd) != 0) ok = false;
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    ok = !ec;
  }
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
  }
  return ok;
}

}  // namespace rawdev_io
