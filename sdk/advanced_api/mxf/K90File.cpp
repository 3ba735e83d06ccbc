#include "mxf/K90File.h"

#include <fendrel/Log.h>

#include <platform/os/Drive.h>
#include <platform/os/Text.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

K90AlignedBuffer AllocK90Buffer(std::size_t size) {
  long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) page = 4096;
  void* p = nullptr;
  if (size == 0 || ::posix_memalign(&p, static_cast<std::size_t>(page), size) != 0) return K90AlignedBuffer();
  return K90AlignedBuffer(static_cast<std::uint8_t*>(p));
}

CK90File::~CK90File() { Close(); }

bool CK90File::Open(const std::wstring& path, bool unbuffered) {
  Close();
  m_path = platform::os::WideToUtf8(path);
  if (unbuffered) {
    do {
      m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd >= 0) {
      m_direct = true;
      return true;
    }
    if (errno != EINVAL) return false;
    // The file system does not read unbuffered: read it buffered.
  }
  do {
    m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (m_fd < 0 && errno == EINTR);
  m_direct = false;
  return m_fd >= 0;
}

void CK90File::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_direct = false;
}

bool CK90File::SwitchToBuffered() {
  int fd;
  do {
    fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  ::close(m_fd);
  m_fd = fd;
  m_direct = false;
  return true;
}

std::int64_t CK90File::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) {
  if (m_fd < 0) {
    errno = EBADF;
    return -1;
  }
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(m_fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      // Some file systems open unbuffered but refuse the read itself.
      if (errno == EINVAL && m_direct && done == 0 && SwitchToBuffered()) continue;
      return -1;
    }
    if (got == 0) break;  // end of the file
    const bool shortRead = static_cast<std::size_t>(got) < length - done;
    done += static_cast<std::size_t>(got);
    // An unbuffered read ends short only at the end of the file (and could
    // not go on from an unaligned offset anyway).
    if (m_direct && shortRead) break;
  }
  return static_cast<std::int64_t>(done);
}

namespace {

std::uint32_t ReadBlockSize(const fs::path& file) {
  std::ifstream in(file);
  std::uint64_t v = 0;
  if (!(in >> v)) return 0;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::uint32_t GetK90SectorSize(const std::wstring& path) {
  const fs::path p = fs::path(platform::os::WideToUtf8(path));
  // The path and every folder above it must exist and none may be a link.
  std::error_code ec;
  for (fs::path at = p; !at.empty(); at = at.parent_path()) {
    const fs::file_status st = fs::symlink_status(at, ec);
    if (ec || !fs::exists(st)) return 0;
    if (fs::is_symlink(st)) {
      CRV_LOG2(3, "Found linked path %s", at.string().c_str());
      return 0;
    }
    if (at == at.parent_path()) break;
  }
  if (platform::os::GetDriveType(p) != platform::os::DriveType::Fixed) return 0;
  const auto mount = platform::os::FindMount(p);
  if (!mount) return 0;
  const fs::path device = platform::os::GetDriveRoots().sysfs / "dev" / "block" /
                          (std::to_string(mount->major) + ":" + std::to_string(mount->minor));
  // A whole disk has its own queue; a partition shares its disk's.
  std::uint32_t size = ReadBlockSize(device / "queue" / "logical_block_size");
  if (size == 0) size = ReadBlockSize(device / ".." / "queue" / "logical_block_size");
  switch (size) {
    case 512:
    case 1024:
    case 2048:
    case 4096: return size;
    default: return 0;
  }
}
