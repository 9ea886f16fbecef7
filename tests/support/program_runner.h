#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace kiosdeck::testing {

// The real kiosdeck program started in a working folder with its own environment, its standard
// output collected by a reader thread.
class ProgramRunner {
 public:
  ProgramRunner(const std::filesystem::path& working_folder, const std::vector<std::string>& words,
                const std::map<std::string, std::string>& extra_env = {});
  ~ProgramRunner();
  ProgramRunner(const ProgramRunner&) = delete;
  ProgramRunner& operator=(const ProgramRunner&) = delete;

  // True once `text` appeared in the output within `timeout`.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  std::string output();
  void send_signal(int signal_number);
  pid_t pid() const { return pid_; }
  // The exit code (or 128 + signal), waiting at most `timeout`; -1 when it is still running.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  static std::filesystem::path binary();  // $KIOSDECK_BINARY

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;  // guards output_ and closed_
  std::condition_variable changed_;
  std::string output_;
  bool closed_ = false;
  int exit_code_ = -1;
};

// A loopback TCP port that was free a moment ago.
int free_port();

}  // namespace kiosdeck::testing
