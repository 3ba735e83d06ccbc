// Capture of the engine log for the test suites, through the exported log
// API (StartLogger / StopLogger): a logger writing into a temporary folder.
#pragma once

#include "TestSupport.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Runs the engine logger at `level` into a temporary folder for the life of
// the object (a logger that was running is replaced, as StartLogger does).
// While the logger refuses to start (its writer thread did not run within
// its one second), the capture asks again, up to kWorkWait; a capture that
// never started fails the running test.
class LogCapture {
 public:
  explicit LogCapture(int level = 2);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Stops the logger (the first call) and answers the whole file.
  const std::string& Text();
  // The lines written so far, the logger still running: for a test that
  // waits for a line (the writer thread puts them in the file a moment
  // after the call that logged them).
  std::string Written() const;
  // Each line after its time: "[level] [TAG] text", the banners included.
  std::vector<std::string> Lines();
  // The same without the logger's start and end banners.
  std::vector<std::string> LoggedLines();
  // The engine's messages: the texts (after the severity tag) that begin
  // with "<" ("<Class::Method> <text>").
  std::vector<std::string> Messages();
  // True when a line holds the text; how many lines hold it.
  bool Has(const std::string& text);
  int Count(const std::string& text);
  // The folder the log file lies in (callers may put other files there).
  const std::filesystem::path& Folder() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::filesystem::path path_;
  bool stopped_ = false;
  std::string text_;
};

// What the engine logs (level 2) while `body` runs: its lines without the
// banners ("[level] [TAG] text"), or its messages' texts alone.
std::vector<std::string> LogLines(const std::function<void()>& body);
std::vector<std::string> LoggedBy(const std::function<void()>& body);

}  // namespace testsupport
