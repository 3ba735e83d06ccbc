// The GUI's log in front of the engine logger. One entry is one line
// "[file:line] <function> text" handed to the engine's log, whose writer
// thread puts it into the running log file (nothing is written while no
// engine logger runs). main creates the log object and starts it on
// Logs/Quillmar.log with the settings file's level, size and file count.
#pragma once

#include <QString>

class CAppLog {
 public:
  // Entry types and the engine levels and severities they are written with.
  enum : int {
    LOG_PANIC = 1,  // level 0, "[PANIC]"
    LOG_ERROR = 2,  // level 0, "[ERROR]"
    LOG_WARN = 3,   // level 1, "[WARN_]"
    LOG_INFO = 4,   // level 2, "[INFO_]"
  };

  // Settings of the log (keys of Quillmar.ini) and their defaults: the
  // level (0 errors only, 1 warnings too, 2 information too), the size in
  // KB at which the file is rotated and the number of files kept.
  static constexpr const char* kLevelKey = "/Log/ErrorLogLevel";
  static constexpr const char* kMaxSizeKey = "/Log/MaxSizeKB";
  static constexpr const char* kMaxFilesKey = "/Log/MaxFiles";
  static constexpr int kDefaultLevel = 1;
  static constexpr int kDefaultMaxSizeKB = 10240;
  static constexpr int kDefaultMaxFiles = 5;

  // The application's one log object; null before create (and after
  // destroy).
  static CAppLog* instance();
  // Makes the log object (a second call changes nothing).
  static CAppLog* create();
  // Stops a running log and deletes the object.
  static void destroy();

  // How long start asks the engine logger again while it refuses, and the
  // pause between two asks.
  static constexpr int kStartLimitMs = 30000;
  static constexpr int kStartPauseMs = 20;

  // Starts the engine logger on folder/"Quillmar.log" with the settings
  // file's level, size and file count (out-of-range values take the
  // defaults). While the logger refuses (its writer thread did not run
  // within its one second) it is asked again, up to kStartLimitMs, as long
  // as the folder exists; a start after a refusal writes a warning with the
  // attempt. False when the logger did not start (a warning on the handler
  // there was before the log: the console).
  bool start(const QString& folder);
  // Stops the engine logger when this object started it.
  void stop();
  bool isRunning() const { return m_running; }
  // The level the log was started with.
  int level() const { return m_level; }

  // Formats the message from a constant printf format and its arguments,
  // then writes "[%s:%d] <%s> %s" of source file, line, function and message
  // (outside text only ever travels as an argument). A type outside 1..4
  // writes nothing.
  static void write(int type, const char* file, int line, const char* function, const char* format, ...)
      __attribute__((format(printf, 5, 6)));

  // Routes Qt's messages of every thread (qDebug and qInfo at the
  // information level, qWarning at the warning level, qCritical at the
  // error level) to the log while a log runs, so they never reach the
  // console; before the log starts and after it stops they go to the
  // handler there was, as qFatal always does. main calls it once.
  static void installMessageHandler();

  ~CAppLog();
  CAppLog(const CAppLog&) = delete;
  CAppLog& operator=(const CAppLog&) = delete;

 private:
  CAppLog() = default;

  bool m_running = false;
  int m_level = kDefaultLevel;
};
