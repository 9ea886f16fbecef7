#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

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

// Starts a program that outlives the call and is never waited for (it is re-parented away).
bool spawn_detached(const std::vector<std::string>& argv);

// Asks every process of the group that `leader` leads to end (SIGTERM), without waiting or
// reaping: for a thread that must cut short a child another thread owns and will reap.
void terminate_process_group(pid_t leader);

// A child process owned by this object: terminated (then killed) and reaped when destroyed.
// Its standard output and error go to /dev/null.
class ChildProcess {
 public:
  ChildProcess() = default;
  static std::optional<ChildProcess> start(const std::vector<std::string>& argv);
  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }

  pid_t pid() const { return pid_; }
  bool running();
  // SIGTERM, then SIGKILL after `grace`; reaps the child.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
};

}  // namespace kiosdeck::platform
