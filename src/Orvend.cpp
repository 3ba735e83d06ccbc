// Orvend: the clip recovery library. doClipRecovery takes the header
// partition of an interrupted recording from the clip file (or from the
// reserve file when the clip file is empty), counts the whole edit units that
// belong to the clip, copies them behind the header into a new file, patches
// durations and time stamps into the header metadata, appends a footer
// partition and a random index pack, and puts the file in place under the
// target's name.
//
// Sets are not parsed: they are found by searching the header bytes for
// their 16-byte keys, and fields are read and written at fixed positions
// from the first key byte, as the recorder writes every set of a kind with
// the same length coding and item order. Numbers are big-endian.
#include "Orvend.h"

#include "RecoveryIo.h"
#include "platform/os/FileLookup.h"
#include "platform/os/Format.h"
#include "platform/os/Text.h"
#include "platform/os/Time.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#if defined(__FILE_NAME__)
constexpr const char* kSourceFile = __FILE_NAME__;
#else
constexpr const char* kSourceFile = "Orvend.cpp";
#endif

constexpr const char* kVersion = "1.2.0.13";

constexpr std::size_t kMiB = 1048576;
constexpr std::size_t kBlock = 512;
constexpr std::size_t kScanRead = 65536;
constexpr std::uint64_t kCopyProgressBytes = 89128960;  // 85 MiB

constexpr const char* kMessages[16] = {
    "Unknown error.",
    "Not enough memory.",
    "Unable to read rsv/mxf file.",
    "Unable to read mxf file.",
    "Unable to read rsv file.",
    "Unable to write target file.",
    "There is not enough space on the disk.",
    "No valid header partition was found in mxf/rsv file.",
    "Empty rsv file.",
    "Unable to open rsv file.",
    "Unable to create target file.",
    "No Metadata Package Set was found in header partition.",
    "No Timecode Track Set was found in header partition.",
    "Unsupported Quality type.",
    "Unsupported Edit Rate.",
    "User canceled.",
};

enum Code {
  kNotEnoughMemory = 1,
  kReadRsvMxf = 2,
  kReadMxf = 3,
  kReadRsv = 4,
  kWriteTarget = 5,
  kDiskFull = 6,
  kNoHeader = 7,
  kEmptyRsv = 8,
  kOpenRsv = 9,
  kCreateTarget = 10,
  kNoMaterialPackage = 11,
  kNoTimelineTrack = 12,
  kUnsupportedQuality = 13,
  kUnsupportedEditRate = 14,
  kUserCanceled = 15,
};

constexpr const char* kFnConstructor = "ClipRecovery::ClipRecovery";
constexpr const char* kFnRecover = "ClipRecovery::doClipRecovery";
constexpr const char* kFnParseHeader = "ClipRecovery::parseHeader";
constexpr const char* kFnCalcEditUnits = "ClipRecovery::calcEditUnits";
constexpr const char* kFnCopyEditUnits = "ClipRecovery::copyEditUnits";
constexpr const char* kFnFinalize = "ClipRecovery::finalize";

[[noreturn]] void Raise(int code, int line, const char* function) {
  throw ClipRecoveryException(kMessages[code], code, kSourceFile, line, function);
}
#define ORVEND_RAISE(code, function) Raise((code), __LINE__, (function))

using Key = std::array<std::uint8_t, 16>;

constexpr Key kHeaderPartitionKey{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                  0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};
constexpr Key kFooterPartitionKey{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                  0x0D, 0x01, 0x02, 0x01, 0x01, 0x04, 0x04, 0x00};
constexpr Key kIndexSegmentKey{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                               0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
constexpr Key SetKey(std::uint8_t kind) {
  return Key{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, kind, 0x00};
}
constexpr Key kPrefaceKey = SetKey(0x2F);
constexpr Key kIdentificationKey = SetKey(0x30);
constexpr Key kMaterialPackageKey = SetKey(0x36);
constexpr Key kSourcePackageKey = SetKey(0x37);
constexpr Key kTimelineTrackKey = SetKey(0x3B);
constexpr Key kSequenceKey = SetKey(0x0F);
constexpr Key kSourceClipKey = SetKey(0x11);
constexpr Key kTimecodeComponentKey = SetKey(0x14);
constexpr Key kPictureDescriptorKey = SetKey(0x27);
constexpr Key kSystemMetadataPackKey{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                     0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};
constexpr Key kEssenceElementKey{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x06,
                                 0x0E, 0x06, 0x7F, 0x03, 0x15, 0x01, 0x7F, 0x00};
constexpr Key PictureLabel(std::uint8_t n) {
  return Key{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x02, 0x04, n, 0x01};
}
constexpr Key kPictureLabels[3] = {PictureLabel(1), PictureLabel(2), PictureLabel(3)};

// The random index pack: the header partition (BodySID 2) at 0 and the
// footer partition (BodySID 0), whose offset each job fills into its copy.
constexpr std::array<std::uint8_t, 48> kRandomIndexPack{
    0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x11, 0x01, 0x00,
    0x83, 0x00, 0x00, 0x1C,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x30};
constexpr std::size_t kRipFooterOffset = 36;

struct EditRate {
  std::uint32_t numerator;
  std::uint32_t denominator;
  std::int32_t groupSize;
};
constexpr EditRate kEditRates[] = {
    {24000, 1001, 4}, {24, 1, 4}, {25, 1, 1}, {30000, 1001, 1}, {50, 1, 2}, {60000, 1001, 2},
};

// Fixed positions from the first byte of a key.
constexpr std::int64_t kThisPartition = 28;
constexpr std::int64_t kFooterPartition = 44;
constexpr std::int64_t kIndexByteCount = 60;
constexpr std::int64_t kIndexSID = 68;
constexpr std::int64_t kBodySID = 80;
constexpr std::int64_t kIndexLength = 17;
constexpr std::int64_t kEditUnitByteCount = 80;
constexpr std::int64_t kStoredHeight = 113;
constexpr std::int64_t kStoredWidth = 121;
constexpr std::int64_t kPictureLabel = 161;
constexpr std::int64_t kPackageUid = 44;
constexpr std::int64_t kEditRate = 60;
constexpr std::int64_t kProductVersion = 88;
constexpr std::int64_t kContinuityCount = 25;
constexpr std::int64_t kUnitUmid = 100;
constexpr std::int64_t kUnitEssenceKey = 512;
constexpr std::int64_t kUnitEssenceBytes[2] = {1024, 1536};

std::uint32_t Be16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t Be24(const std::uint8_t* p) { return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]; }
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
void PutBe(std::uint8_t* p, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    p[i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

bool AllZero(const std::uint8_t* p, std::size_t n) {
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

bool KeyAt(const std::uint8_t* p, const Key& key) { return std::memcmp(p, key.data(), key.size()) == 0; }

// The first occurrence of key at or after from that lies whole within the
// first length bytes; -1 when there is none.
std::int64_t FindKey(const std::uint8_t* data, std::int64_t length, std::int64_t from, const Key& key) {
  std::int64_t p = std::max<std::int64_t>(from, 0);
  while (p + 16 <= length) {
    const void* hit = std::memchr(data + p, key[0], static_cast<std::size_t>(length - 15 - p));
    if (hit == nullptr) return -1;
    p = static_cast<const std::uint8_t*>(hit) - data;
    if (KeyAt(data + p, key)) return p;
    ++p;
  }
  return -1;
}

// The first set of that key whose fields up to fieldEnd lie within the first
// length bytes; a set that would reach past them counts as not found.
std::int64_t FindSet(const std::uint8_t* data, std::int64_t length, std::int64_t from, const Key& key,
                     std::int64_t fieldEnd) {
  const std::int64_t p = FindKey(data, length, from, key);
  if (p < 0 || p + fieldEnd > length) return -1;
  return p;
}

}  // namespace

// --- file calls -------------------------------------------------------------------------------

namespace orvend {

FileSystem::~FileSystem() = default;

std::string FileSystem::resolve(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path p(path);
  fs::path folder = p.parent_path();
  if (folder.empty()) folder = ".";
  const fs::path found = platform::os::FindFileNoCase(folder, p.filename().native());
  return found.empty() ? path : found.native();
}

int FileSystem::openRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int FileSystem::createNew(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool FileSystem::fileSize(int fd, std::int64_t& size) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return false;
  size = st.st_size;
  return true;
}

ssize_t FileSystem::pread(int fd, void* buffer, std::size_t count, std::int64_t offset) {
  return ::pread(fd, buffer, count, static_cast<off_t>(offset));
}

ssize_t FileSystem::pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset) {
  return ::pwrite(fd, buffer, count, static_cast<off_t>(offset));
}

void FileSystem::close(int fd) { ::close(fd); }

bool FileSystem::entryExists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

platform::os::NewFile FileSystem::publish(const std::string& from, const std::string& to) {
  return platform::os::PublishNoReplace(from, to);
}

void FileSystem::remove(const std::string& path) { ::unlink(path.c_str()); }

namespace {
FileSystem g_systemFiles;
std::atomic<FileSystem*> g_currentFiles{nullptr};
}  // namespace

FileSystem& CurrentFileSystem() {
  FileSystem* fs = g_currentFiles.load();
  return fs != nullptr ? *fs : g_systemFiles;
}

ScopedFileSystem::ScopedFileSystem(FileSystem& fs) : previous_(g_currentFiles.exchange(&fs)) {}
ScopedFileSystem::~ScopedFileSystem() { g_currentFiles.store(previous_); }

// One of the three files of a job: a source read at its own position (reads
// of a regular file cannot stall, so there is no wait to bound) or the
// target, written front to back. It closes its descriptor when it goes away.
class RecoveryFile {
 public:
  explicit RecoveryFile(FileSystem& fs) : fs_(fs) {}
  ~RecoveryFile() { close(); }
  RecoveryFile(const RecoveryFile&) = delete;
  RecoveryFile& operator=(const RecoveryFile&) = delete;

  // A source: read-only; a file that cannot be opened leaves the channel
  // failed with size 0.
  void openSource(const std::string& path) {
    overlapped = true;
    fd_ = fs_.openRead(path);
    if (fd_ < 0) {
      failed = true;
      return;
    }
    std::int64_t s = 0;
    size = fs_.fileSize(fd_, s) && s > 0 ? s : 0;
  }

  // The target: a new file; false (errno set) when it cannot be created.
  bool createTarget(const std::string& path) {
    overlapped = false;
    fd_ = fs_.createNew(path);
    if (fd_ < 0) {
      failed = true;
      return false;
    }
    return true;
  }

  // n bytes at the position; fewer set failed and atEnd.
  bool read(std::uint8_t* buffer, std::size_t n) {
    if (fd_ < 0) {
      failed = true;
      return false;
    }
    const std::size_t done = readSome(buffer, n);
    if (done < n) {
      failed = true;
      atEnd = true;
      return false;
    }
    position += static_cast<std::int64_t>(n);
    return true;
  }

  // Up to n bytes at the position, stopping at the end of the file or at an
  // error; the position does not move.
  std::size_t readSome(std::uint8_t* buffer, std::size_t n) {
    std::size_t done = 0;
    while (done < n && fd_ >= 0) {
      std::int64_t at = 0;
      if (__builtin_add_overflow(position, static_cast<std::int64_t>(done), &at)) break;
      const ssize_t got = fs_.pread(fd_, buffer + done, n - done, at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  // All n bytes at the position. A failure sets failed, and diskFull when
  // the disk or the quota is full.
  bool write(const std::uint8_t* buffer, std::size_t n) {
    if (fd_ < 0) {
      failed = true;
      return false;
    }
    std::size_t done = 0;
    while (done < n) {
      std::int64_t at = 0;
      if (__builtin_add_overflow(position, static_cast<std::int64_t>(done), &at)) {
        failed = true;
        return false;
      }
      const ssize_t put = fs_.pwrite(fd_, buffer + done, n - done, at);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        if (put < 0 && (errno == ENOSPC || errno == EDQUOT)) diskFull = true;
        failed = true;
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    position += static_cast<std::int64_t>(n);
    return true;
  }

  // A source cannot be set past its size.
  bool seek(std::int64_t to) {
    if (to < 0 || (overlapped && to > size)) {
      failed = true;
      return false;
    }
    position = to;
    return true;
  }

  bool skip(std::int64_t distance) {
    std::int64_t to = 0;
    if (__builtin_add_overflow(position, distance, &to)) {
      failed = true;
      return false;
    }
    return seek(to);
  }

  void clearFlags() { failed = atEnd = diskFull = false; }

  void close() {
    if (fd_ >= 0) fs_.close(fd_);
    fd_ = -1;
  }

  bool failed = false;
  bool atEnd = false;
  bool diskFull = false;
  bool overlapped = false;
  std::int64_t position = 0;
  std::int64_t size = 0;

 private:
  FileSystem& fs_;
  int fd_ = -1;
};

}  // namespace orvend

namespace {

using orvend::FileSystem;
using orvend::RecoveryFile;

[[noreturn]] void RaiseWrite(const RecoveryFile& target, int line, const char* function) {
  Raise(target.diskFull ? kDiskFull : kWriteTarget, line, function);
}
#define ORVEND_RAISE_WRITE(target, function) RaiseWrite((target), __LINE__, (function))

// The files of one doClipRecovery. Every way out closes them, and the
// temporary target is removed unless it was put in place.
struct Job {
  explicit Job(FileSystem& f) : fs(f), rsv(f), mxf(f), target(f) {}
  ~Job() {
    rsv.close();
    mxf.close();
    target.close();
    if (!tempPath.empty()) fs.remove(tempPath);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // A new, uniquely named file beside the target ("." + name + serial).
  bool createTemporary(const std::string& targetPath) {
    static std::atomic<unsigned long> serial{0};
    namespace fs_ = std::filesystem;
    const fs_::path p(targetPath);
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::string name = "." + p.filename().native() + "." + std::to_string(::getpid()) + "." +
                               std::to_string(++serial) + ".tmp";
      const std::string temp = (p.parent_path() / name).native();
      target.clearFlags();
      if (target.createTarget(temp)) {
        tempPath = temp;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  FileSystem& fs;
  RecoveryFile rsv;
  RecoveryFile mxf;
  RecoveryFile target;
  std::string tempPath;
};

std::unique_ptr<std::uint8_t[]> AllocateBuffer() {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[kMiB]());
}

}  // namespace

// --- ProcessCallback, ClipRecoveryException ----------------------------------------------------

ProcessCallback::~ProcessCallback() = default;

void ProcessCallback::progress(unsigned int percent) {
  std::printf("progress: %u%%\r", percent);
  std::fflush(stdout);
}

ClipRecoveryException::ClipRecoveryException() : file_(""), line_(0), function_(""), what_(""), code_(-1) {}

ClipRecoveryException::ClipRecoveryException(const char* what, int code, const char* file, int line,
                                             const char* function)
    : file_(file), line_(static_cast<std::uint32_t>(line)), function_(function), what_(what), code_(code) {}

ClipRecoveryException::~ClipRecoveryException() = default;
const char* ClipRecoveryException::file() const { return file_; }
std::uint32_t ClipRecoveryException::line() const { return line_; }
const char* ClipRecoveryException::function() const { return function_; }
const char* ClipRecoveryException::what() const { return what_; }
int ClipRecoveryException::code() const { return code_; }

// --- ClipRecovery ---------------------------------------------------------------------------------

ClipRecovery::ClipRecovery(const std::wstring& targetPath_, const std::wstring& rsvPath_)
    : callback(&defaultCallback),
      rsvPath(rsvPath_),
      mxfPath(rsvPath_.size() > 4 ? rsvPath_.substr(0, rsvPath_.size() - 4) + L".mxf" : rsvPath_),
      targetPath(targetPath_),
      canceled(false) {
  resetRebuildState();
  headerBuffer = AllocateBuffer();
  if (!headerBuffer) ORVEND_RAISE(kNotEnoughMemory, kFnConstructor);
  footerBuffer = AllocateBuffer();
  if (!footerBuffer) ORVEND_RAISE(kNotEnoughMemory, kFnConstructor);
  workBuffer = AllocateBuffer();
  if (!workBuffer) ORVEND_RAISE(kNotEnoughMemory, kFnConstructor);
}

ClipRecovery::~ClipRecovery() = default;

void ClipRecovery::setCallback(ProcessCallback* sink) {
  if (sink != nullptr) callback = sink;
}

bool ClipRecovery::cancel() {
  canceled.store(true);
  return true;
}

char* ClipRecovery::getVersion(char* buffer, std::size_t size) const {
  if (buffer == nullptr) return nullptr;
  if (size > 0) platform::os::FormatBounded(buffer, size, "%s", kVersion);
  return buffer;
}

char* ClipRecovery::getProductVersion(char* buffer, std::size_t size) const {
  if (buffer == nullptr || size < 10) return buffer;
  try {
    FileSystem& fs = orvend::CurrentFileSystem();
    RecoveryFile rsv(fs);
    RecoveryFile mxf(fs);
    rsv.openSource(fs.resolve(platform::os::WideToUtf8(rsvPath)));
    mxf.openSource(fs.resolve(platform::os::WideToUtf8(mxfPath)));
    RecoveryFile* source = mxf.size > 0 ? &mxf : rsv.size > 0 ? &rsv : nullptr;
    if (source == nullptr) return buffer;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(source->size, kMiB));
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[wanted]);
    if (!data) return buffer;
    // Only the bytes actually read are searched, and only where the 10
    // version bytes 88 bytes behind the key are among them.
    const auto got = static_cast<std::int64_t>(source->readSome(data.get(), wanted));
    if (got < 16 || !KeyAt(data.get(), kHeaderPartitionKey)) return buffer;
    const std::int64_t p = FindSet(data.get(), got, 0, kIdentificationKey, kProductVersion + 10);
    if (p >= 0) std::memcpy(buffer, data.get() + p + kProductVersion, 10);
  } catch (...) {
    // Nothing found; the buffer stays as it was.
  }
  return buffer;
}

void ClipRecovery::resetRebuildState() {
  headerLength = 0;
  editUnitSize = 0;
  indexOffset = 0;
  groupSize = 0;
  storedWidth = 0;
  storedHeight = 0;
  pictureCode = 0;
  std::memset(packageUmid, 0, sizeof packageUmid);
  mxfSize = 0;
  rsvSize = 0;
  mxfWholeUnits = 0;
  mxfTailBytes = 0;
  rsvLeadBytes = 0;
  editUnitCount = 0;
  keptEditUnits = 0;
  progressValue = 0;
  scanStatus = 0;
}

void ClipRecovery::setProgress(std::int32_t value) {
  progressValue = value;
  callback->progress(static_cast<unsigned int>(value));
}

void ClipRecovery::stepProgress() { setProgress(progressValue + 1); }

int ClipRecovery::doClipRecovery() {
  if (canceled.load()) return 0;
  // Each run starts from a fresh rebuild state; `canceled` stays as it is.
  resetRebuildState();

  FileSystem& fs = orvend::CurrentFileSystem();
  Job job(fs);
  job.rsv.openSource(fs.resolve(platform::os::WideToUtf8(rsvPath)));
  job.mxf.openSource(fs.resolve(platform::os::WideToUtf8(mxfPath)));
  if (job.rsv.failed || job.rsv.atEnd) ORVEND_RAISE(kOpenRsv, kFnRecover);

  // Nothing is ever replaced: the clip is written to a new file beside the
  // target and moved into place only when complete, while no entry of the
  // target's name exists (this also keeps a target that names a source, or
  // a link to one, from truncating the recording).
  const std::string target = platform::os::WideToUtf8(targetPath);
  if (target.empty() || fs.entryExists(target) || !job.createTemporary(target)) {
    ORVEND_RAISE(kCreateTarget, kFnRecover);
  }

  mxfSize = job.mxf.size;
  rsvSize = job.rsv.size;
  setProgress(0);

  RecoveryFile* headerSource = mxfSize > 0 ? &job.mxf : rsvSize > 0 ? &job.rsv : nullptr;
  if (headerSource == nullptr) ORVEND_RAISE(kEmptyRsv, kFnRecover);
  parseHeader(*headerSource);
  setProgress(1);

  if (headerLength == 0 || editUnitSize == 0) ORVEND_RAISE(kNoHeader, kFnRecover);
  const bool quality = (storedWidth == 2048 && storedHeight == 1080) || (storedWidth == 4096 && storedHeight == 2160);
  if (!quality) ORVEND_RAISE(kUnsupportedQuality, kFnRecover);
  // An edit rate outside the table has no group size to round by.
  if (pictureCode < 1 || pictureCode > 3 || groupSize <= 0) ORVEND_RAISE(kUnsupportedEditRate, kFnRecover);

  if (!job.target.write(headerBuffer.get(), static_cast<std::size_t>(headerLength))) {
    ORVEND_RAISE_WRITE(job.target, kFnRecover);
  }

  editUnitCount = 0;
  rsvLeadBytes = 0;
  mxfTailBytes = 0;
  mxfWholeUnits = 0;
  if (mxfSize > 0) {
    if (mxfSize < headerLength) ORVEND_RAISE(kNoHeader, kFnRecover);
    const auto body = static_cast<std::uint64_t>(mxfSize - headerLength);
    mxfWholeUnits = body / editUnitSize;
    mxfTailBytes = static_cast<std::int64_t>(body % editUnitSize);
    editUnitCount = mxfWholeUnits;
  }

  const std::int64_t reserveUnits = calcEditUnits(job.rsv, mxfSize == 0);
  setProgress(10);

  const bool joined = reserveUnits > 0 && static_cast<std::uint64_t>(mxfTailBytes + rsvLeadBytes) == editUnitSize;
  if (joined) ++editUnitCount;
  const auto group = static_cast<std::uint64_t>(groupSize);
  keptEditUnits = group * (editUnitCount / group);

  // The clip file's whole units, the joined unit, the reserve file's units.
  std::uint64_t left = keptEditUnits;
  const std::uint64_t fromClip = std::min(left, mxfWholeUnits);
  if (fromClip > 0) {
    if (!job.mxf.seek(headerLength)) ORVEND_RAISE(kReadRsvMxf, kFnRecover);
    copyEditUnits(job.mxf, job.target, fromClip);
    left -= fromClip;
  }
  if (left > 0 && joined) {
    joinCutUnit(job.mxf, job.rsv, job.target);
    --left;
  }
  if (left > 0) {
    if (!job.rsv.seek(mxfSize == 0 ? headerLength : rsvLeadBytes)) ORVEND_RAISE(kReadRsvMxf, kFnRecover);
    copyEditUnits(job.rsv, job.target, left);
  }

  setProgress(95);
  finalize(job.target);
  if (job.fs.publish(job.tempPath, target) != platform::os::NewFile::Written) {
    ORVEND_RAISE(kCreateTarget, kFnRecover);
  }
  job.tempPath.clear();
  setProgress(100);

  if (scanStatus == 0) scanStatus = 11;
  return scanStatus;
}

void ClipRecovery::parseHeader(RecoveryFile& source) {
  std::uint8_t* const header = headerBuffer.get();
  headerLength = 0;
  source.clearFlags();
  source.seek(0);

  // 512-byte blocks until the one that starts the index table segment; the
  // whole header partition must fit the 1 MiB buffer.
  std::int64_t indexBlock = -1;
  for (std::size_t k = 0; k < kMiB / kBlock && !source.atEnd; ++k) {
    std::uint8_t* block = header + k * kBlock;
    if (!source.read(block, kBlock)) return;
    if (k == 0 && !KeyAt(block, kHeaderPartitionKey)) ORVEND_RAISE(kNoHeader, kFnParseHeader);
    if (KeyAt(block, kIndexSegmentKey)) {
      indexBlock = static_cast<std::int64_t>(k);
      break;
    }
  }
  if (indexBlock < 0) return;

  const std::uint8_t* index = header + indexBlock * kBlock;
  const std::int64_t end = (indexBlock + 1) * static_cast<std::int64_t>(kBlock);
  const std::int64_t length = (end + Be24(index + kIndexLength)) / kBlock * kBlock;
  editUnitSize = Be32(index + kEditUnitByteCount);
  indexOffset = end - static_cast<std::int64_t>(kBlock);
  // The bound comes before the read: the rest of the segment goes into the
  // buffer only when it fits.
  if (length > static_cast<std::int64_t>(kMiB)) return;
  if (length > end && !source.read(header + end, static_cast<std::size_t>(length - end))) return;
  headerLength = length;

  // Every field read below lies within headerLength; a set that would reach
  // past it counts as not found.
  const std::int64_t descriptor = FindSet(header, headerLength, 0, kPictureDescriptorKey, kPictureLabel + 16);
  if (descriptor < 0) return;
  storedHeight = static_cast<std::int32_t>(Be32(header + descriptor + kStoredHeight));
  storedWidth = static_cast<std::int32_t>(Be32(header + descriptor + kStoredWidth));
  pictureCode = 0;
  for (int i = 0; i < 3; ++i) {
    if (KeyAt(header + descriptor + kPictureLabel, kPictureLabels[i])) pictureCode = i + 1;
  }

  const std::int64_t package = FindSet(header, headerLength, 0, kMaterialPackageKey, kPackageUid + 32);
  if (package < 0) ORVEND_RAISE(kNoMaterialPackage, kFnParseHeader);
  std::memcpy(packageUmid, header + package + kPackageUid, sizeof packageUmid);

  const std::int64_t track = FindSet(header, headerLength, 0, kTimelineTrackKey, kEditRate + 8);
  if (track < 0) ORVEND_RAISE(kNoTimelineTrack, kFnParseHeader);
  const std::uint32_t numerator = Be32(header + track + kEditRate);
  const std::uint32_t denominator = Be32(header + track + kEditRate + 4);
  groupSize = 0;
  for (const EditRate& rate : kEditRates) {
    if (rate.numerator == numerator && rate.denominator == denominator) groupSize = rate.groupSize;
  }
}

bool ClipRecovery::findReserveStart(RecoveryFile& rsv, std::uint64_t& position) {
  // The first editUnitSize bytes of the reserve file, searched a mebibyte at
  // a time through the work buffer (15 bytes overlap, so that no key is cut).
  if (rsvSize < 0 || static_cast<std::uint64_t>(rsvSize) < editUnitSize) return false;
  std::uint8_t* const work = workBuffer.get();
  std::uint64_t start = 0;
  for (;;) {
    const std::uint64_t n = std::min<std::uint64_t>(kMiB, editUnitSize - start);
    if (!rsv.seek(static_cast<std::int64_t>(start)) || !rsv.read(work, static_cast<std::size_t>(n))) return false;
    const std::int64_t p = FindKey(work, static_cast<std::int64_t>(n), 0, kSystemMetadataPackKey);
    if (p >= 0) {
      position = start + static_cast<std::uint64_t>(p);
      return true;
    }
    if (start + n >= editUnitSize || n < 16) return false;
    start += n - 15;
  }
}

std::int64_t ClipRecovery::calcEditUnits(RecoveryFile& rsv, bool mxfEmpty) {
  const double stepSize =
      1.0 + std::floor((static_cast<double>(rsvSize) + static_cast<double>(mxfSize)) / (9.0 * static_cast<double>(editUnitSize)));
  const auto step = static_cast<std::int64_t>(std::min(stepSize, 9.0e18));
  const std::int64_t remembered = rsv.position;
  rsv.clearFlags();

  std::uint32_t expected = 0;
  if (mxfEmpty) {
    if (!rsv.seek(headerLength)) ORVEND_RAISE(kReadRsvMxf, kFnCalcEditUnits);
  } else {
    std::uint64_t p = 0;
    std::uint8_t continuity[2] = {0, 0};
    const bool found = findReserveStart(rsv, p) &&
                       (p + static_cast<std::uint64_t>(mxfTailBytes)) % editUnitSize == 0 &&
                       rsv.seek(static_cast<std::int64_t>(p) + kContinuityCount) && rsv.read(continuity, 2);
    if (!found) {
      scanStatus = 9;
      rsv.clearFlags();
      rsv.seek(remembered);
      return 0;
    }
    rsvLeadBytes = static_cast<std::int64_t>(p);
    expected = Be16(continuity);
    rsv.seek(rsvLeadBytes);
  }

  // Counts the good units; a unit that fails the checks also takes the one
  // before it.
  std::uint8_t* const work = workBuffer.get();
  std::int64_t i = 0;
  std::int64_t result = 0;
  for (;;) {
    if (rsv.atEnd || canceled.load()) {
      result = i;
      break;
    }
    if (!rsv.read(work, kScanRead)) {
      scanStatus = 10;
      result = i;
      break;
    }
    // The unit must belong to the clip: package UMID (its byte 12 aside)
    // and continuity count.
    const bool sameUmid = std::memcmp(work + kUnitUmid, packageUmid, 12) == 0 &&
                          std::memcmp(work + kUnitUmid + 13, packageUmid + 13, 19) == 0;
    if (!sameUmid || Be16(work + kContinuityCount) != expected) {
      if (mxfEmpty) {
        scanStatus = 7;
      } else {
        scanStatus = i > 0 ? 1 : 4;
        if (AllZero(work + kUnitUmid, 32)) scanStatus = i > 0 ? 2 : 5;
      }
      result = i - 1;
      break;
    }
    if (!KeyAt(work + kUnitEssenceKey, kEssenceElementKey) || AllZero(work + kUnitEssenceBytes[0], 64) ||
        AllZero(work + kUnitEssenceBytes[1], 64)) {
      scanStatus = 8;
      result = i - 1;
      break;
    }
    // The rest of the unit is skipped; a unit that ends past the end of the
    // file is not counted.
    if (!rsv.skip(static_cast<std::int64_t>(editUnitSize) - static_cast<std::int64_t>(kScanRead))) {
      if (scanStatus == 0) scanStatus = 3;
      if (mxfEmpty) scanStatus = 7;
      result = i;
      break;
    }
    ++i;
    expected = (expected + 1) & 0xFFFF;
    if (i % step == 0) stepProgress();
  }

  std::int64_t scanned = 0;
  if (__builtin_mul_overflow(result, static_cast<std::int64_t>(editUnitSize), &scanned)) scanned = 0;
  std::printf("%lld valid Edit Unit found, size = %lld MBytes, rsv file size = %lld MBytes\n",
              static_cast<long long>(result), static_cast<long long>(scanned / static_cast<std::int64_t>(kMiB)),
              static_cast<long long>(rsvSize / static_cast<std::int64_t>(kMiB)));
  std::fflush(stdout);

  if (result >= 0) {
    editUnitCount += static_cast<std::uint64_t>(result);
  } else {
    const auto lower = static_cast<std::uint64_t>(-result);
    editUnitCount = editUnitCount > lower ? editUnitCount - lower : 0;
  }
  rsv.clearFlags();
  rsv.seek(remembered);
  return result;
}

void ClipRecovery::copyEditUnits(RecoveryFile& source, RecoveryFile& target, std::uint64_t n) {
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(n, editUnitSize, &bytes)) ORVEND_RAISE(kReadRsvMxf, kFnCopyEditUnits);
  const std::uint64_t chunks = bytes / kMiB;
  const std::uint64_t rest = bytes % kMiB;
  std::uint64_t total = 0;
  const std::uint64_t step = __builtin_mul_overflow(editUnitSize, editUnitCount, &total)
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : 1 + total / kCopyProgressBytes;

  std::uint8_t* const work = workBuffer.get();
  for (std::uint64_t k = 0; k < chunks; ++k) {
    if (canceled.load()) ORVEND_RAISE(kUserCanceled, kFnCopyEditUnits);
    if (!source.read(work, kMiB)) ORVEND_RAISE(kReadRsvMxf, kFnCopyEditUnits);
    if (!target.write(work, kMiB)) ORVEND_RAISE_WRITE(target, kFnCopyEditUnits);
    // Two copies (clip file, reserve file) each report at their first
    // mebibyte, so the count is kept below the 95 that follows.
    if (k % step == 0 && progressValue < 95) stepProgress();
  }
  if (rest > 0) {
    if (!source.read(work, static_cast<std::size_t>(rest))) ORVEND_RAISE(kReadRsvMxf, kFnCopyEditUnits);
    if (!target.write(work, static_cast<std::size_t>(rest))) ORVEND_RAISE_WRITE(target, kFnCopyEditUnits);
  }
}

void ClipRecovery::joinCutUnit(RecoveryFile& mxf, RecoveryFile& rsv, RecoveryFile& target) {
  // The cut unit's head (behind the clip file's last whole unit) and its
  // rest (the start of the reserve file) pass through the work buffer.
  std::uint8_t* const work = workBuffer.get();
  auto move = [&](RecoveryFile& source, std::int64_t from, std::uint64_t bytes, int readCode) {
    if (!source.seek(from)) ORVEND_RAISE(readCode, kFnRecover);
    while (bytes > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kMiB));
      if (!source.read(work, n)) ORVEND_RAISE(readCode, kFnRecover);
      if (!target.write(work, n)) ORVEND_RAISE_WRITE(target, kFnRecover);
      bytes -= n;
    }
  };
  move(mxf, mxfSize - mxfTailBytes, static_cast<std::uint64_t>(mxfTailBytes), kReadMxf);
  move(rsv, 0, static_cast<std::uint64_t>(rsvLeadBytes), kReadRsv);
}

void ClipRecovery::finalize(RecoveryFile& target) {
  std::uint8_t* const header = headerBuffer.get();
  std::uint8_t* const footer = footerBuffer.get();
  // The searches run over the header as read, so a patched value is never
  // taken for a key; every write lies within headerLength.
  std::uint8_t* const asRead = workBuffer.get();
  std::memcpy(asRead, header, static_cast<std::size_t>(headerLength));

  std::uint8_t duration[8];
  PutBe(duration, keptEditUnits, 8);
  struct DurationField {
    Key key;
    std::int64_t position;
    std::int64_t setLength;
  };
  const DurationField durations[] = {
      {kSequenceKey, 92, 100}, {kTimecodeComponentKey, 87, 95}, {kSourceClipKey, 120, 128}};
  for (const DurationField& d : durations) {
    for (std::int64_t p = FindKey(asRead, headerLength, kBlock, d.key); p >= 0;
         p = FindKey(asRead, headerLength, p + d.setLength, d.key)) {
      if (p + d.position + 8 <= headerLength) std::memcpy(header + p + d.position, duration, 8);
    }
  }
  stepProgress();

  std::uint8_t stamp[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::tm utc{};
  if (platform::os::UtcTime(static_cast<std::int64_t>(std::time(nullptr)), utc)) {
    PutBe(stamp, static_cast<std::uint64_t>(utc.tm_year + 1900), 2);
    stamp[2] = static_cast<std::uint8_t>(utc.tm_mon + 1);
    stamp[3] = static_cast<std::uint8_t>(utc.tm_mday);
    stamp[4] = static_cast<std::uint8_t>(utc.tm_hour);
    stamp[5] = static_cast<std::uint8_t>(utc.tm_min);
    stamp[6] = static_cast<std::uint8_t>(utc.tm_sec);
  }
  struct StampedSet {
    Key key;
    std::int64_t positions[2];
  };
  const StampedSet stamped[] = {{kPrefaceKey, {206, 206}},
                                {kIdentificationKey, {182, 182}},
                                {kMaterialPackageKey, {204, 216}},
                                {kSourcePackageKey, {224, 236}}};
  for (const StampedSet& s : stamped) {
    const std::int64_t last = std::max(s.positions[0], s.positions[1]) + 8;
    const std::int64_t p = FindSet(asRead, headerLength, kBlock, s.key, last);
    if (p < 0) continue;
    for (std::int64_t position : s.positions) std::memcpy(header + p + position, stamp, 8);
  }
  stepProgress();

  // The footer partition starts behind the last edit unit.
  std::uint64_t footerAt = 0;
  if (__builtin_mul_overflow(editUnitSize, keptEditUnits, &footerAt) ||
      __builtin_add_overflow(footerAt, static_cast<std::uint64_t>(headerLength), &footerAt) ||
      footerAt > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    ORVEND_RAISE(kWriteTarget, kFnFinalize);
  }
  std::memcpy(footer, header, static_cast<std::size_t>(indexOffset));
  std::memcpy(footer, kFooterPartitionKey.data(), kFooterPartitionKey.size());
  PutBe(footer + kThisPartition, footerAt, 8);
  PutBe(footer + kFooterPartition, footerAt, 8);
  PutBe(footer + kIndexByteCount, 0, 8);
  PutBe(footer + kIndexSID, 0, 4);
  PutBe(footer + kBodySID, 0, 4);
  // Each job fills its own copy of the random index pack.
  std::array<std::uint8_t, 48> rip = kRandomIndexPack;
  PutBe(rip.data() + kRipFooterOffset, footerAt, 8);
  if (!target.write(footer, static_cast<std::size_t>(indexOffset))) ORVEND_RAISE_WRITE(target, kFnFinalize);
  if (!target.write(rip.data(), rip.size())) ORVEND_RAISE(kWriteTarget, kFnFinalize);
  stepProgress();

  PutBe(header + kFooterPartition, footerAt, 8);
  PutBe(header + kThisPartition, 0, 8);
  if (!target.seek(0) || !target.write(header, static_cast<std::size_t>(headerLength))) {
    ORVEND_RAISE_WRITE(target, kFnFinalize);
  }
  stepProgress();
  target.close();
}
