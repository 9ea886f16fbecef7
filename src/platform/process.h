#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#ifdef _WIN32
#include "platform/os_handle.h"
#else
#include "platform/group_guard.h"
#endif

namespace kiosdeck::platform {

// Programs are always started from an argument vector, never from a shell line built from text.
struct RunResult {
  bool started = false;   // false: the program could not be started at all
  int exit_code = -1;     // -1 when it was killed or timed out
  bool timed_out = false;
  std::string output;     // standard output and standard error together
};

// Runs argv[0] (looked up on PATH when it holds no slash) and captures its output.
// Kills it when it runs longer than `timeout`.
RunResult run_and_capture(const std::vector<std::string>& argv,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

#ifdef _WIN32
// The command line CreateProcess gets for `argv`: each argument quoted so that the C runtime's
// parser (CommandLineToArgvW) gives it back exactly.
std::wstring quoted_command_line(const std::vector<std::string>& argv);
#endif

// Starts a program that outlives the call and is never waited for (it is re-parented away).
bool spawn_detached(const std::vector<std::string>& argv);

// Asks every process of the group that `leader` leads to end (SIGTERM), without waiting or
// reaping: for a thread that must cut short a child another thread owns and will reap.
void terminate_process_group(pid_t leader);

// How long a child may live.
enum class Tether {
  none,     // until it is stopped or ends by itself
  // Also ends, with every process of its group, when the program ends in any way, a SIGKILL
  // included: the child by a parent-death signal, the rest of its group (a driver's browser) by a
  // GroupGuard. The Windows twin is one job object that kills on close, holding the child and
  // everything it starts.
  program,
};

// A child process owned by this object: terminated (then killed) and reaped when destroyed.
// It leads a process group of its own; its standard output and error go to /dev/null.
// On Windows it sits in a job object of its own with everything it starts, without a console, and
// stop() ends the whole job at once: a console program without a console cannot be asked to end.
class ChildProcess {
 public:
  ChildProcess() = default;
  static std::optional<ChildProcess> start(const std::vector<std::string>& argv, Tether tether = Tether::none);
#ifdef _WIN32
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), process_(std::move(other.process_)), job_(std::move(other.job_)) {}
#else
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), group_(std::exchange(other.group_, -1)), guard_(std::move(other.guard_)) {}
#endif
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }

  pid_t pid() const { return pid_; }
  bool running();
  // Asks the child and its process group to end (SIGTERM); whatever of the group still runs after
  // `grace` is killed (SIGKILL). Reaps the child. Bounded by `grace` plus the kernel's time to
  // deliver a SIGKILL.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
#ifdef _WIN32
 private:
  ChildProcess(pid_t pid, OsHandle process, OsHandle job)
      : pid_(pid), process_(std::move(process)), job_(std::move(job)) {}
  pid_t pid_ = -1;   // -1 once it has ended and been stopped
  OsHandle process_;
  // The job object that holds the child and everything it starts; stop() ends the whole job. A
  // tethered child's job kills on close, and the system closes it when the program ends in any way.
  OsHandle job_;
};
#else
  // The guard of a tethered child's group (tests); -1 when there is none.
  pid_t guard_pid() const { return guard_.pid(); }

 private:
  ChildProcess(pid_t pid, GroupGuard guard) : pid_(pid), group_(pid), guard_(std::move(guard)) {}
  pid_t pid_ = -1;    // -1 once reaped
  pid_t group_ = -1;  // the group the child led, until stop() has ended it
  GroupGuard guard_;
};
#endif

}  // namespace kiosdeck::platform
