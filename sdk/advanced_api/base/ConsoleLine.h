// Engine console lines: the short progress notes the engine prints while it
// works ("Execute AddMxf", "read ends", ...). They go to standard error, one
// whole line at a time, and never to standard output, which belongs to the
// program that calls the engine (a command-line caller writes its own data
// there). While the engine's log runs into a file (a window program, which
// has no console a person reads), they go to that log instead.
#pragma once

// Formats one line (the newline is added) and writes it to standard error,
// or hands it to the sink when one is set.
// The format is always the caller's literal; outside text is an argument.
void ConsoleLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where lines go instead of standard error (the line without its newline);
// null: standard error again. The log sets it while it writes to a file.
using ConsoleLineSink = void (*)(const char* line);
void SetConsoleLineSink(ConsoleLineSink sink);
