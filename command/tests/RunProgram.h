// Runs the built tarnwick program as a user runs it and collects what it
// wrote on each stream.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;  // exit status (128 + signal number when killed)
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs tarnwick with the arguments (the program name is added). Each entry of
// extraEnv ("NAME=value") is set on top of this process's environment; a bare
// "NAME" removes that variable. Unless extraEnv names OCL_ICD_VENDORS, the
// program runs without the machine's OpenCL runtime (an empty vendor folder);
// a bare "OCL_ICD_VENDORS" gives it the runtime.
ProgramRun RunTarnwick(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});

// Runs another program file (a copy of tarnwick elsewhere) the same way.
ProgramRun RunProgramAt(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& extraEnv = {});

// Runs tarnwick and sends it the signal (count times, 0.2 s apart) once its
// standard output holds the trigger text.
ProgramRun RunTarnwickSignalled(const std::vector<std::string>& args, const std::string& trigger, int signal,
                                int count = 1);

// Runs tarnwick once for each argument list, a few processes at a time, and
// returns the runs in the order of the lists.
std::vector<ProgramRun> RunTarnwickEach(const std::vector<std::vector<std::string>>& argLists,
                                        const std::vector<std::string>& extraEnv = {});
