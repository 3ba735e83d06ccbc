#include "RunProgram.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

// Processes run at once by RunTarnwickEach (the machine is shared).
constexpr std::size_t kParallelRuns = 4;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The variable that names the OpenCL ICD loader's vendor folder.
constexpr char kVendors[] = "OCL_ICD_VENDORS";

// This process's environment with each "NAME=value" of extraEnv set and
// each bare "NAME" removed. Unless extraEnv names OCL_ICD_VENDORS, that
// names an empty vendor folder, so the program finds no OpenCL platform: it
// writes the same files, without loading the machine's runtime (PoCL and
// its compiler libraries), half a processor-second of each run under
// AddressSanitizer. The tests that run with the machine's runtime pass a
// bare "OCL_ICD_VENDORS".
std::vector<std::string> Environment(std::vector<std::string> extraEnv) {
  const bool vendorsNamed = std::any_of(extraEnv.begin(), extraEnv.end(), [](const std::string& extra) {
    return extra.compare(0, extra.find('='), kVendors) == 0;
  });
  if (!vendorsNamed) {
    static const testsupport::TempDir noVendors;
    extraEnv.push_back(std::string(kVendors) + "=" + noVendors.path().string());
  }
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const std::string& extra : extraEnv) {
      const std::string name = extra.substr(0, extra.find('=')) + "=";
      if (entry.compare(0, name.size(), name) == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const std::string& extra : extraEnv)
    if (extra.find('=') != std::string::npos) env.push_back(extra);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// One started process: its id and the reading ends of its two pipes (-1
// once closed).
struct Child {
  pid_t pid = -1;
  int fds[2] = {-1, -1};
  ProgramRun* run = nullptr;
};

Child Start(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& extraEnv, ProgramRun* run) {
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<std::string> envText = Environment(extraEnv);
  std::vector<char*> argv = Pointers(argvText);
  std::vector<char*> envp = Pointers(envText);

  // Close-on-exec pipes: a process started beside this one must not hold
  // their writing ends open.
  int outPipe[2];
  int errPipe[2];
  Check(pipe2(outPipe, O_CLOEXEC) == 0, "pipe2");
  Check(pipe2(errPipe, O_CLOEXEC) == 0, "pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  Child child;
  const int spawned = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    errno = spawned;
    Check(false, "posix_spawn");
  }
  child.fds[0] = outPipe[0];
  child.fds[1] = errPipe[0];
  child.run = run;
  return child;
}

// Reads every child's two streams to their ends, then reaps the children.
// With a trigger, the first child receives the signal once its standard
// output holds the trigger text.
void Finish(std::vector<Child>& children, const std::string& trigger = std::string(), int signal = 0,
            int count = 1) {
  bool signalled = false;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::string*> sinks;
    std::vector<int*> slots;
    for (Child& c : children) {
      for (int i = 0; i < 2; ++i) {
        if (c.fds[i] < 0) continue;
        fds.push_back({c.fds[i], POLLIN, 0});
        sinks.push_back(i == 0 ? &c.run->out : &c.run->err);
        slots.push_back(&c.fds[i]);
      }
    }
    if (fds.empty()) break;
    if (poll(fds.data(), fds.size(), -1) < 0) {
      Check(errno == EINTR, "poll");
      continue;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
        if (signal != 0 && !signalled && children[0].run->out.find(trigger) != std::string::npos) {
          for (int k = 0; k < count; ++k) {
            if (k > 0) usleep(200 * 1000);  // the handler runs before the next one
            kill(children[0].pid, signal);
          }
          signalled = true;
        }
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        *slots[i] = -1;
      }
    }
  }
  for (Child& c : children) {
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0) Check(errno == EINTR, "waitpid");
    c.run->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  children.clear();
}

}  // namespace

ProgramRun RunTarnwick(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  ProgramRun run;
  std::vector<Child> children{Start(TARNWICK_PROGRAM, args, extraEnv, &run)};
  Finish(children);
  return run;
}

ProgramRun RunProgramAt(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& extraEnv) {
  ProgramRun run;
  std::vector<Child> children{Start(program, args, extraEnv, &run)};
  Finish(children);
  return run;
}

ProgramRun RunTarnwickSignalled(const std::vector<std::string>& args, const std::string& trigger, int signal,
                                int count) {
  ProgramRun run;
  std::vector<Child> children{Start(TARNWICK_PROGRAM, args, {}, &run)};
  Finish(children, trigger, signal, count);
  return run;
}

std::vector<ProgramRun> RunTarnwickEach(const std::vector<std::vector<std::string>>& argLists,
                                        const std::vector<std::string>& extraEnv) {
  std::vector<ProgramRun> runs(argLists.size());
  std::vector<Child> children;
  for (std::size_t i = 0; i < argLists.size(); ++i) {
    children.push_back(Start(TARNWICK_PROGRAM, argLists[i], extraEnv, &runs[i]));
    if (children.size() == kParallelRuns) Finish(children);
  }
  Finish(children);
  return runs;
}
