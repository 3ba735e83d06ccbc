/*
 * Writes files so that the target name appears only with its whole content. The bytes go to a
 * temporary file in the same folder, which is closed and then moved to the target name.
 * WriteFileReplacing overwrites what is there, while WriteNewFile goes through PublishNoReplace,
 * which refuses a name already taken. When writing or moving fails, the temporary file is removed.
 */
#include "platform/os/FileReplace.h"

#include <atomic>
#include <cerrno>
#include <cstdio>  // renameat2
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace platform::os {

namespace {

std::atomic<unsigned long> g_tempSerial{0};

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may accept fewer bytes than asked, so each round continues from done.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A signal that arrived before anything was written is no failure; the same bytes are tried
      // again.
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The file sits in the target's folder because a rename cannot cross file systems. The process id
// separates processes and the serial separates calls: "a.bin" becomes "a.bin.tmp.1234.1".
std::filesystem::path TempBeside(const std::filesystem::path& target) {
  std::filesystem::path temp = target;
  temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++g_tempSerial);
  return temp;
}

}  // namespace

std::filesystem::path TempPathBeside(const std::filesystem::path& target) { return TempBeside(target); }

// On any result but Written, from is still in place and the caller has to delete it.
NewFile PublishNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return NewFile::Written;
  if (errno == EEXIST) return NewFile::Exists;
  // These three codes can mean the flag is not supported; any other error is final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return NewFile::Failed;
  // File systems without RENAME_NOREPLACE: a hard link fails the same way
  // when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? NewFile::Exists : NewFile::Failed;
  ::unlink(from.c_str());
  return NewFile::Written;
}

NewFile WriteNewFile(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path temp = TempBeside(target);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // Returns without removing anything: with O_EXCL the name may belong to a file this call did not
  // create.
  if (fd < 0) return NewFile::Failed;
  bool ok = WriteAll(fd, bytes);
  // close can report a delayed write error, so it has to come before the file is published.
  if (::close(fd) != 0) ok = false;
  NewFile result = ok ? PublishNoReplace(temp, target) : NewFile::Failed;
  if (result != NewFile::Written) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
  }
  return result;
}

bool WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes) {
  return WriteFileReplacing(target, bytes, 0644);
}

bool WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
  // Two writers of the same target (two loads of one cube at once) each use
  // their own temporary file; the last rename wins with a whole file.
  const std::filesystem::path temp = TempBeside(target);

  // The process's umask narrows the mode further. The replaced file ends up with these
  // permissions, not those of the old target.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode & 07777));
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

}  // namespace platform::os
