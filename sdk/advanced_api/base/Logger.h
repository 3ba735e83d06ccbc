// The engine's process-wide log object behind the exported log functions of
// Log.h. Callers format in their own thread and queue one finished line; one
// writer thread appends the lines to a text file that is rotated by size
// through numbered generations (x.log.1 is the newest rotated file).
#pragma once

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace corvel {

class CLog {
 public:
  // Clamps: generations above 99 become 99; a maximum size above 0x200000 KB
  // becomes 0x80000000 bytes. Nothing is opened or started yet.
  CLog(std::wstring path, std::int32_t level, std::uint32_t maxSizeKB, std::uint32_t generations);
  // Runs the stop sequence (a no-op when Stop already ran).
  virtual ~CLog();

  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // Chooses where lines go: the file (its folder created when missing, an
  // oversized file rotated at once), the standard error stream (empty path,
  // file that cannot be opened) or nowhere (size 0, bare file name, folder
  // that cannot be created). False when there is nowhere to write.
  bool ChooseOutput();
  // Queues the start banner (with the header line when one is given), starts
  // the writer thread and waits until it runs. False when there is no output,
  // the thread cannot be created or does not run within a second.
  bool Start(const char* header);
  // End banner, drain in the calling thread, stop and join the writer, close
  // the file. Lines logged afterwards are dropped.
  void Stop() noexcept;

  // Formats and queues one line when `level` is not above the logger's level
  // and the writer runs. Texts that are empty or longer than 4095 characters,
  // and severities outside 0..4, are dropped.
  void Write(std::int32_t level, std::int32_t severity, const char* format, va_list args) noexcept;

  std::int32_t Level() const { return m_level; }
  const std::wstring& Path() const { return m_path; }
  std::uint32_t MaxSize() const { return m_maxSize; }
  std::uint32_t Generations() const { return m_generations; }

  // "2024-Mar-07 14:03:22.045120": local time, microseconds only when not 0.
  static std::string LocalTimeText(std::chrono::system_clock::time_point when);

 private:
  struct Writer;  // everything the writer thread touches; shared with it

  // One finished line, or an empty string when the message is dropped.
  std::string FormatLine(std::int32_t level, std::int32_t severity, const char* format, va_list args) const noexcept
      __attribute__((format(printf, 4, 0)));
  std::string Line(std::int32_t level, std::int32_t severity, const char* format, ...) noexcept
      __attribute__((format(printf, 4, 5)));

  const std::wstring m_path;
  const std::int32_t m_level;
  const std::uint32_t m_maxSize;
  const std::uint32_t m_generations;
  std::shared_ptr<Writer> m_writer;
  std::thread m_thread;
  bool m_abandoned = false;  // the writer did not end in time and was detached
};

}  // namespace corvel

// Copies the running logger's path; false when no logger runs.
bool GetLoggerPath(std::wstring& path);
