/*
 * Reads a file through a POSIX descriptor and offers it as a Boost.Iostreams source. openFamStream
 * opens the path, wraps the fam_source in a stream and reports a failed open through failbit.
 * fam_source only forwards to a file_device held by shared_ptr, so its copies share one descriptor
 * and one file position, and closing one closes it for the others.
 */
#include "grvn/FileDevice.h"

#include "pardeck/FileDevice.h"

#include <platform/os/Text.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace grvn {

// A failed open does not throw. fd_ stays negative, which the other methods test before they use
// it.
file_device::file_device(const std::wstring& path) {
  const std::string p = platform::os::WideToUtf8(path);
  do {
    fd_ = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
}

file_device::~file_device() { close(); }

std::streamsize file_device::read(char* s, std::streamsize n) {
  if (fd_ < 0 || n <= 0) return -1;
  ssize_t got;
  do {
    got = ::read(fd_, s, static_cast<std::size_t>(n));
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw std::ios_base::failure("file read failed");
  // Boost.Iostreams takes -1 as the end of the stream, whereas read_at reports the end as 0.
  return got == 0 ? -1 : static_cast<std::streamsize>(got);
}

// pread leaves the file position alone, so this can be mixed with read and seek. It may return
// fewer than n bytes.
std::streamsize file_device::read_at(char* s, std::streamsize n, std::int64_t offset) {
  if (fd_ < 0) throw std::ios_base::failure("file not open");
  if (n <= 0) return 0;
  if (offset < 0) throw std::ios_base::failure("file offset before the start");
  ssize_t got;
  do {
    got = ::pread(fd_, s, static_cast<std::size_t>(n), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw std::ios_base::failure("file read failed");
  return static_cast<std::streamsize>(got);
}

std::int64_t file_device::seek(std::int64_t off, std::ios_base::seekdir way) {
  if (fd_ < 0) throw std::ios_base::failure("file not open");
  // A direction that is neither cur nor end counts from the start.
  int whence = SEEK_SET;
  if (way == std::ios_base::cur) whence = SEEK_CUR;
  if (way == std::ios_base::end) whence = SEEK_END;
  const off_t pos = ::lseek(fd_, static_cast<off_t>(off), whence);
  if (pos < 0) throw std::ios_base::failure("file seek failed");
  return static_cast<std::int64_t>(pos);
}

void file_device::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Makes a second close, such as the destructor's, do nothing.
    fd_ = -1;
  }
}

}  // namespace grvn

namespace pardeck {

fam_source::fam_source(const std::wstring& path, int option1, int option2)
    : device_(std::make_shared<grvn::file_device>(path)) {
  (void)option1;
  (void)option2;
}

std::streamsize fam_source::read(char* s, std::streamsize n) { return device_->read(s, n); }

std::streampos fam_source::seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way) {
  return std::streampos(static_cast<std::streamoff>(device_->seek(off, way)));
}

void fam_source::close() { device_->close(); }

std::streamsize fam_source::optimal_buffer_size() const { return device_->optimal_buffer_size(); }

std::shared_ptr<fam_stream> openFamStream(const std::wstring& path, int option1, int option2,
                                          std::streamsize bufferSize) {
  fam_source source(path, option1, option2);
  const bool open = source.is_open();
  auto stream = std::make_shared<fam_stream>(source, bufferSize);
  if (!open) stream->setstate(std::ios_base::failbit);
  return stream;
}

}  // namespace pardeck
