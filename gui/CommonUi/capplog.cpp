#include "capplog.h"

#include <fendrel/Log.h>

#include "quillmarsettings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <string>

namespace {

// The message of a printf format and its arguments, whatever its length.
std::string formatMessage(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatMessage(format, args);
  va_end(args);
  return text;
}

}  // namespace

namespace {

// A log runs (the message handler's question, asked from any thread).
std::atomic<bool> g_running{false};
QtMessageHandler g_previousHandler = nullptr;

void routeMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg || !g_running.load()) {
    if (g_previousHandler != nullptr) g_previousHandler(type, context, text);
    return;
  }
  int level = CAppLog::LOG_INFO;
  if (type == QtWarningMsg) level = CAppLog::LOG_WARN;
  if (type == QtCriticalMsg) level = CAppLog::LOG_ERROR;
  const char* source = context.file != nullptr ? context.file : (context.category != nullptr ? context.category : "qt");
  const char* function = context.function != nullptr ? context.function : "qt";
  CAppLog::write(level, source, context.line, function, "%s", text.toUtf8().constData());
}

std::unique_ptr<CAppLog>& global() {
  static std::unique_ptr<CAppLog> log;
  return log;
}

// The settings file's integer, or the default when missing, not a number
// or outside [low, high].
int setting(const char* key, int fallback, int low, int high) {
  bool ok = false;
  const int value = QuillmarSettings::value(QString::fromLatin1(key), fallback).toInt(&ok);
  return ok && value >= low && value <= high ? value : fallback;
}

}  // namespace

CAppLog* CAppLog::instance() { return global().get(); }

CAppLog* CAppLog::create() {
  std::unique_ptr<CAppLog>& log = global();
  if (!log) log.reset(new CAppLog());
  return log.get();
}

void CAppLog::destroy() { global().reset(); }

CAppLog::~CAppLog() { stop(); }

bool CAppLog::start(const QString& folder) {
  stop();
  m_level = setting(kLevelKey, kDefaultLevel, 0, 2);
  // The engine logger's own limits: up to 0x200000 KB, 1 to 99 files.
  const int sizeKB = setting(kMaxSizeKey, kDefaultMaxSizeKB, 1, 0x200000);
  const int files = setting(kMaxFilesKey, kDefaultMaxFiles, 1, 99);
  const QByteArray path = (folder + QStringLiteral("/Quillmar.log")).toUtf8();
  // The engine logger gives its writer thread one second to start and
  // otherwise refuses; on a busy machine that passes, so it is asked again
  // until it starts, for up to kStartLimitMs. Once the folder is not there
  // (the engine logger makes it when it can), asking again cannot help.
  QElapsedTimer asking;
  asking.start();
  int attempts = 1;
  for (;; ++attempts) {
    m_running = StartLogger(path.constData(), m_level, "Quillmar", static_cast<std::uint32_t>(sizeKB),
                            static_cast<std::uint32_t>(files)) == 0;
    if (m_running || !QFileInfo(folder).isDir() || asking.elapsed() >= kStartLimitMs) break;
    QThread::msleep(kStartPauseMs);
  }
  g_running.store(m_running);
  if (m_running) {
    write(LOG_INFO, "capplog", __LINE__, "CAppLog::start", "Log level %d, %d KB, %d files.", m_level, sizeKB, files);
    if (attempts > 1) {
      write(LOG_WARN, "capplog", __LINE__, "CAppLog::start", "The engine log started at attempt %d after %lld ms.",
            attempts, static_cast<long long>(asking.elapsed()));
    }
  } else {
    qWarning("Quillmar: the engine log did not start in %s (attempts: %d); running without a log.",
             path.constData(), attempts);
  }
  return m_running;
}

void CAppLog::stop() {
  if (!m_running) return;
  m_running = false;
  g_running.store(false);
  StopLogger();
}

void CAppLog::installMessageHandler() {
  static const bool once = (g_previousHandler = qInstallMessageHandler(routeMessage), true);
  (void)once;
}

void CAppLog::write(int type, const char* file, int line, const char* function, const char* format, ...) {
  if (type < LOG_PANIC || type > LOG_INFO || format == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string message = formatMessage(format, args);
  va_end(args);
  const std::string entry = formatText("[%s:%d] <%s> %s", file != nullptr ? file : "", line,
                                       function != nullptr ? function : "", message.c_str());
  switch (type) {
    case LOG_PANIC:
      CRV_LOG(0, "%s", entry.c_str());
      break;
    case LOG_ERROR:
      CRV_LOG(1, "%s", entry.c_str());
      break;
    case LOG_WARN:
      CRV_LOG1(2, "%s", entry.c_str());
      break;
    default:
      CRV_LOG2(3, "%s", entry.c_str());
      break;
  }
}
