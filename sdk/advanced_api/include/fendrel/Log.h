// The engine log API: one process-wide log object drained by a writer thread
// into a size-limited, rotating log file.
//
// Severity tags: 0 "[PANIC]", 1 "[ERROR]", 2 "[WARN_]", 3 "[INFO_]", 4 "[OPERA]".
// Engine texts begin with "<Class::Method> " and the message in angle brackets.
// Outside text (paths, names) is always an argument, never the format.
#pragma once

#include "FendrelExport.h"

#include <cstdarg>
#include <cstdint>

extern "C" {

// Stops a running logger and starts a new one writing to `path` (UTF-8; empty:
// the standard error stream). The file is rotated at `maxSizeKB` (at most
// 0x200000 KB) through `generations` numbered files (at most 99; 0 deletes it).
// `header`, when given, is written under the start banner. 0, or 0x80000001
// on failure (size 0, a bare file name, a folder that cannot be created).
FENDREL_API std::int32_t StartLogger(const char* path, std::int32_t level, const char* header,
                                     std::uint32_t maxSizeKB, std::uint32_t generations);
// Writes the end banner, drains, stops the writer and deletes the logger. Always 0.
FENDREL_API std::int32_t StopLogger(void);
// Written when a logger runs and `level` is not above the logger's level.
// Texts that are empty or longer than 4095 characters are dropped.
FENDREL_API void PutLog(std::int32_t level, std::int32_t severity, const char* format, va_list args)
    FENDREL_PRINTF(3, 0);
// Levels 0, 1 and 2 of PutLog.
FENDREL_API void CRV_LOG(std::int32_t severity, const char* format, ...) FENDREL_PRINTF(2, 3);
FENDREL_API void CRV_LOG1(std::int32_t severity, const char* format, ...) FENDREL_PRINTF(2, 3);
FENDREL_API void CRV_LOG2(std::int32_t severity, const char* format, ...) FENDREL_PRINTF(2, 3);
// The running logger's level; 0 when no logger runs.
FENDREL_API std::int32_t GetLogLevel(void);

}  // extern "C"
