/*
 * Builds a temporary name in the frame file's own folder, so that the move in Publish stays within
 * one directory, and deletes that file unless Publish succeeds.
 */
#include "writers/FrameFile.h"

#include "base/PathUtils.h"
#include "platform/os/FileReplace.h"

#include <atomic>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;
namespace rc = corvel::rc;

namespace {
std::atomic<unsigned long long> g_serial{0};
}  // namespace

CFrameFile::CFrameFile(const std::wstring& path) : m_path(ToFsPath(path)) {
  m_temp = m_path;
  // Appended piece by piece: at -O2 GCC 12 gives a false -Wrestrict warning
  // on "literal" + std::string&&.
  std::string suffix = ".";
  suffix += std::to_string(::getpid());
  suffix += '.';
  // The process id separates processes and the atomic serial separates files within one, giving
  // for example "A001_0086400.dpx.4321.7.tmp".
  suffix += std::to_string(++g_serial);
  suffix += ".tmp";
  m_temp += suffix;
}

CFrameFile::~CFrameFile() {
  if (m_published) return;
  std::error_code ec;
  // The error_code form does not throw on a failed removal, and a file already gone is no error.
  fs::remove(m_temp, ec);
}

corvel::RESULT CFrameFile::Publish(bool replace) {
  corvel::RESULT result = rc::OK;
  if (replace) {
    std::error_code ec;
    fs::rename(m_temp, m_path, ec);
    if (ec) result = rc::OUTPUT_OPEN;
  } else {
    switch (platform::os::PublishNoReplace(m_temp, m_path)) {
      case platform::os::NewFile::Written:
        break;
      case platform::os::NewFile::Exists:
        result = rc::ALREADY_EXISTS;
        break;
      case platform::os::NewFile::Failed:
        result = rc::OUTPUT_OPEN;
        break;
    }
  }
  if (result == rc::OK) {
    m_published = true;
  } else {
    std::error_code ec;
    fs::remove(m_temp, ec);
  }
  return result;
}
