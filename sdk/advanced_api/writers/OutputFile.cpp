/*
 * Writes a file through one memory buffer. Write gathers bytes, Flush puts them at m_base, the
 * file offset of the buffer's first byte, and Seek moves that offset. The first failure is latched
 * in m_failed and makes later writes fail until Create starts afresh. Close must be called to
 * flush the last bytes and learn the final result.
 */
#include "writers/OutputFile.h"

#include "base/PathUtils.h"
#include "pipeline/Format.h"
#include "platform/os/PathText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

COutputFile::~COutputFile() {
  if (m_fd >= 0) ::close(m_fd);
}

bool COutputFile::Create(const std::filesystem::path& path, bool exclusive, std::size_t bufferBytes) {
  if (m_fd >= 0) Close();
  m_failed = false;
  m_error = 0;
  m_path = path;
  m_used = 0;
  m_base = 0;
  // Rounded up because aligned_alloc expects a size that is a multiple of the alignment: 100
  // becomes 128, and 0 becomes 32.
  const std::size_t capacity = std::max<std::size_t>(32, (bufferBytes + 31) / 32 * 32);
  if (!m_buffer || m_capacity != capacity) {
    m_buffer.reset(static_cast<std::uint8_t*>(std::aligned_alloc(32, capacity)));
    m_capacity = m_buffer ? capacity : 0;
    if (!m_buffer) {
      Fail(ENOMEM);
      return false;
    }
  }
  std::memset(m_buffer.get(), 0, m_capacity);
  // Exclusive creation fails if the path already exists, even as a symbolic link; otherwise an
  // existing file is emptied.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL | O_NOFOLLOW : O_TRUNC);
  m_fd = ::open(path.c_str(), flags, 0644);
  if (m_fd < 0) {
    Fail(errno);
    return false;
  }
  return true;
}

// Keeps the first error and its cause text, since later ones are often only consequences.
void COutputFile::Fail(int error) {
  if (!m_failed) {
    m_error = error;
    if (m_cause != nullptr)
      m_cause->Set(OutputFolderFailureText(FolderOfPathText(platform::os::WideFromPath(m_path)), error));
  }
  m_failed = true;
}

bool COutputFile::WriteOut(std::uint64_t offset, const std::uint8_t* data, std::size_t bytes) {
  while (bytes > 0) {
    // Tested on each round, before the cast to the signed off_t could turn the offset negative.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      Fail(EFBIG);
      return false;
    }
    const ssize_t n = ::pwrite(m_fd, data, bytes, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      return false;
    }
    // Treated as a full disk; otherwise the loop would repeat without progress.
    if (n == 0) {
      Fail(ENOSPC);
      return false;
    }
    data += n;
    bytes -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool COutputFile::Flush() {
  if (m_fd < 0 || m_failed) return false;
  if (m_used == 0) return true;
  const bool ok = WriteOut(m_base, m_buffer.get(), m_used);
  m_base += m_used;
  m_used = 0;
  return ok;
}

bool COutputFile::Write(const void* data, std::size_t bytes) {
  if (m_fd < 0 || m_failed) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (bytes > 0) {
    // Taken only with an empty buffer, to keep byte order. With capacity 128 and 28 bytes held, a
    // 300-byte write first copies 100, flushes, then sends 200 directly.
    if (m_used == 0 && bytes >= m_capacity) {
      // Large blocks go straight to the file.
      if (!WriteOut(m_base, p, bytes)) return false;
      m_base += bytes;
      return true;
    }
    const std::size_t take = std::min(bytes, m_capacity - m_used);
    std::memcpy(m_buffer.get() + m_used, p, take);
    m_used += take;
    p += take;
    bytes -= take;
    if (m_used == m_capacity && !Flush()) return false;
  }
  return true;
}

bool COutputFile::Seek(std::uint64_t position) {
  if (!Flush()) return false;
  m_base = position;
  return true;
}

bool COutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t bytes) {
  // Flushed first so that older buffered bytes cannot later overwrite this patch. m_base is left
  // alone, so the next Write carries on where it was.
  if (!Flush()) return false;
  return WriteOut(offset, static_cast<const std::uint8_t*>(data), bytes);
}

bool COutputFile::Close() {
  if (m_fd < 0) return false;
  // The result can be ignored: a failure stays in m_failed for the return value, and the
  // descriptor has to be closed either way.
  Flush();
  // Linux releases the descriptor also when close reports EINTR.
  if (::close(m_fd) != 0 && errno != EINTR) Fail(errno);
  m_fd = -1;
  return !m_failed;
}
