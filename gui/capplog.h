// The GUI's log in front of the engine logger. One entry is one line
// "[file:line] <function> text" handed to the engine's log, whose writer
// thread puts it into the running log file (nothing is written while no
// engine logger runs).
#pragma once

class CAppLog {
 public:
  // Entry types and the engine levels and severities they are written with.
  enum : int {
    LOG_PANIC = 1,  // level 0, "[PANIC]"
    LOG_ERROR = 2,  // level 0, "[ERROR]"
    LOG_WARN = 3,   // level 1, "[WARN_]"
    LOG_INFO = 4,   // level 2, "[INFO_]"
  };

  // The application's one log object.
  static CAppLog* instance();

  // Formats the message from a constant printf format and its arguments,
  // then writes "[%s:%d] <%s> %s" of source file, line, function and message
  // (outside text only ever travels as an argument). A type outside 1..4
  // writes nothing.
  static void write(int type, const char* file, int line, const char* function, const char* format, ...)
      __attribute__((format(printf, 5, 6)));

 private:
  CAppLog() = default;
};
