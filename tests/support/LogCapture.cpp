#include "LogCapture.h"

#include <fendrel/Log.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <thread>

namespace testsupport {

namespace {

// "<local time> [level] [TAG] text" -> "[level] [TAG] text"; empty for a
// line without that form.
std::string WithoutTime(const std::string& line) {
  const auto at = line.find(" [");
  return at == std::string::npos ? std::string() : line.substr(at + 1);
}

// The text after the severity tag of "[level] [TAG] text".
std::string TextOf(const std::string& rest) {
  const auto tag = rest.find("] [");
  if (tag == std::string::npos) return std::string();
  const auto end = rest.find("] ", tag + 2);
  return end == std::string::npos ? std::string() : rest.substr(end + 2);
}

}  // namespace

// The engine logger gives its writer thread one second to start and
// otherwise refuses (0x80000001); on a loaded machine that passes, so the
// capture asks again, within the bound of the test suites' waits. Each
// refusal is noted on standard error.
LogCapture::LogCapture(int level) : path_(dir_.path() / "engine.log") {
  const auto until = std::chrono::steady_clock::now() + kWorkWait;
  std::int32_t result = StartLogger(path_.c_str(), level, nullptr, 64 * 1024, 1);
  for (int attempt = 1; result != 0 && std::chrono::steady_clock::now() < until; ++attempt) {
    std::fprintf(stderr, "LogCapture: the engine logger did not start (attempt %d); asking again\n", attempt);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    result = StartLogger(path_.c_str(), level, nullptr, 64 * 1024, 1);
  }
  EXPECT_EQ(result, 0) << "the engine logger did not start within " << kWorkWait.count() << " s";
}

LogCapture::~LogCapture() {
  if (!stopped_) StopLogger();
}

const std::string& LogCapture::Text() {
  if (!stopped_) {
    StopLogger();
    stopped_ = true;
    std::error_code ec;
    if (std::filesystem::exists(path_, ec)) text_ = ReadFile(path_);
  }
  return text_;
}

std::string LogCapture::Written() const {
  if (stopped_) return text_;
  std::error_code ec;
  return std::filesystem::exists(path_, ec) ? ReadFile(path_) : std::string();
}

std::vector<std::string> LogCapture::Lines() {
  std::vector<std::string> lines;
  std::istringstream in(Text());
  for (std::string line; std::getline(in, line);) {
    std::string rest = WithoutTime(line);
    if (!rest.empty()) lines.push_back(std::move(rest));
  }
  return lines;
}

std::vector<std::string> LogCapture::LoggedLines() {
  std::vector<std::string> lines;
  for (std::string& line : Lines()) {
    const std::string text = TextOf(line);
    const bool banner =
        text.starts_with("=====") || text.starts_with("-----") || text.find(" Logger ") != std::string::npos;
    if (!banner) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> LogCapture::Messages() {
  std::vector<std::string> texts;
  for (const std::string& line : Lines()) {
    std::string text = TextOf(line);
    if (text.starts_with("<")) texts.push_back(std::move(text));
  }
  return texts;
}

bool LogCapture::Has(const std::string& text) { return Count(text) > 0; }

int LogCapture::Count(const std::string& text) {
  int n = 0;
  for (const std::string& line : Lines()) {
    if (line.find(text) != std::string::npos) ++n;
  }
  return n;
}

std::vector<std::string> LogLines(const std::function<void()>& body) {
  LogCapture log;
  body();
  return log.LoggedLines();
}

std::vector<std::string> LoggedBy(const std::function<void()>& body) {
  LogCapture log;
  body();
  return log.Messages();
}

}  // namespace testsupport
