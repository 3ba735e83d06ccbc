// Engine console lines: the short progress notes the engine prints while it
// works ("Execute AddMxf", "read ends", ...). They go to standard error, one
// whole line at a time, and never to standard output, which belongs to the
// program that calls the engine (a command-line caller writes its own data
// there).
#pragma once

// Formats one line (the newline is added) and writes it to standard error.
// The format is always the caller's literal; outside text is an argument.
void ConsoleLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
