// Orvend: rebuilds a playable MXF clip from the clip file (".mxf") and the
// reserve file (".rsv") that an interrupted recording leaves behind.
//
// The library exports three classes and nothing else: ClipRecovery (one
// recovery job), ProcessCallback (the progress sink callers subclass) and
// ClipRecoveryException (the only way a failure is reported).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#define ORVEND_API __attribute__((visibility("default")))

namespace orvend {
class RecoveryFile;
}

// Progress sink. The library's own progress() writes "progress: N%\r" to the
// standard output; callers override it. It is called on the thread that runs
// ClipRecovery::doClipRecovery.
class ORVEND_API ProcessCallback {
 public:
  ProcessCallback() = default;
  ProcessCallback(const ProcessCallback&) = default;
  ProcessCallback& operator=(const ProcessCallback&) = default;
  virtual ~ProcessCallback();
  virtual void progress(unsigned int percent);
};

// A failure of the library, thrown by value. Every text is a constant string
// of the library; copying the exception copies the pointers.
class ORVEND_API ClipRecoveryException {
 public:
  // Empty texts, line 0, code -1.
  ClipRecoveryException();
  ClipRecoveryException(const char* what, int code, const char* file, int line, const char* function);
  virtual ~ClipRecoveryException();

  virtual const char* file() const;
  virtual std::uint32_t line() const;
  virtual const char* function() const;
  virtual const char* what() const;
  virtual int code() const;

 private:
  const char* file_;
  std::uint32_t line_;
  const char* function_;
  const char* what_;
  std::int32_t code_;
};

// One recovery job: construct with the target path and the reserve path,
// optionally read the versions, set the progress sink, run doClipRecovery
// once, destroy. cancel() may be called from any thread at any time.
class ORVEND_API ClipRecovery {
 public:
  // Allocates the three 1 MiB buffers; opens no file. Throws code 1 when an
  // allocation fails.
  ClipRecovery(const std::wstring& targetPath, const std::wstring& rsvPath);
  ~ClipRecovery();
  ClipRecovery(const ClipRecovery&) = delete;
  ClipRecovery& operator=(const ClipRecovery&) = delete;

  // A null sink is ignored. The caller keeps the sink alive until
  // doClipRecovery has returned.
  void setCallback(ProcessCallback* callback);
  // Stops the job: before doClipRecovery it returns 0 at once; during the
  // scan it stops at the next edit unit; during the copy it raises code 15 at
  // the next whole mebibyte. Always true.
  bool cancel();
  // "1.2.0.13", at most size - 1 characters and a terminating zero; null for
  // a null buffer.
  char* getVersion(char* buffer, std::size_t size) const;
  // The recorder's product version (10 bytes: five big-endian 16-bit
  // numbers, major first) read from the pair; buffer unchanged when none is
  // found or size is below 10. Raises nothing.
  char* getProductVersion(char* buffer, std::size_t size) const;
  // Rebuilds the clip into the target and returns how the edit-unit scan
  // ended (1 to 11); 0 when cancel() came first. The target must not exist:
  // the clip is written beside it and put in place only when complete.
  int doClipRecovery();

 private:
  void parseHeader(orvend::RecoveryFile& source);
  std::int64_t calcEditUnits(orvend::RecoveryFile& rsv, bool mxfEmpty);
  void copyEditUnits(orvend::RecoveryFile& source, orvend::RecoveryFile& target, std::uint64_t n);
  void finalize(orvend::RecoveryFile& target);
  void joinCutUnit(orvend::RecoveryFile& mxf, orvend::RecoveryFile& rsv, orvend::RecoveryFile& target);
  bool findReserveStart(orvend::RecoveryFile& rsv, std::uint64_t& position);
  void resetRebuildState();
  void setProgress(std::int32_t value);
  void stepProgress();

  ProcessCallback* callback;
  ProcessCallback defaultCallback;
  std::wstring rsvPath;
  std::wstring mxfPath;
  std::wstring targetPath;
  std::atomic<bool> canceled;
  std::unique_ptr<std::uint8_t[]> headerBuffer;
  std::unique_ptr<std::uint8_t[]> footerBuffer;
  std::unique_ptr<std::uint8_t[]> workBuffer;

  // Rebuild state, fresh at the start of every doClipRecovery.
  std::int64_t headerLength;
  std::uint64_t editUnitSize;
  std::int64_t indexOffset;
  std::int32_t groupSize;
  std::int32_t storedWidth;
  std::int32_t storedHeight;
  std::int32_t pictureCode;
  std::uint8_t packageUmid[32];
  std::int64_t mxfSize;
  std::int64_t rsvSize;
  std::uint64_t mxfWholeUnits;
  std::int64_t mxfTailBytes;
  std::int64_t rsvLeadBytes;
  std::uint64_t editUnitCount;
  std::uint64_t keptEditUnits;
  std::int32_t progressValue;
  std::int32_t scanStatus;
};
