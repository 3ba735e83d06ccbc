// A small tmpfs mounted on a fresh folder for a test and unmounted at the
// end: a disk that fills up. Mounting needs the right to mount; where it is
// refused, Mounted() is false and Error() tells why.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace testsupport {

class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", m_dir.path().c_str(), "tmpfs", 0, options.c_str()) == 0) {
      m_mounted = true;
    } else {
      m_error = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (m_mounted) ::umount2(m_dir.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return m_mounted; }
  const std::string& Error() const { return m_error; }
  const std::filesystem::path& Path() const { return m_dir.path(); }

  std::uint64_t Free() const {
    struct statvfs s {};
    ::statvfs(m_dir.path().c_str(), &s);
    return std::uint64_t{s.f_bavail} * s.f_frsize;
  }
  // Takes all but `leave` bytes with a file of its own.
  void Fill(std::uint64_t leave) {
    const std::uint64_t free = Free();
    ASSERT_GT(free, leave);
    WriteFile(m_dir.path() / "filler", std::string(free - leave, 'f'));
  }

 private:
  TempDir m_dir;
  bool m_mounted = false;
  std::string m_error;
};

}  // namespace testsupport
