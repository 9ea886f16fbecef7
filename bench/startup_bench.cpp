// Start-up time of the real program without a browser or driver: from exec to the
// "Ready on port" line, as a ratio of the 50 ms target. Usage: startup_bench [path/to/kiosdeck]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/ports.h"

extern char** environ;

namespace {

double one_start(const std::string& program, const std::filesystem::path& work) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("silent"), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buffer[1024];
  double elapsed = -1;
  while (true) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
    if (out.find("Ready on port") != std::string::npos) {
      elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      break;
    }
  }
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  // Absolute, because the program is started in another working folder.
  // argv[0] made absolute first: run as ./startup_bench, its parent's parent would be empty.
  const std::string program = std::filesystem::absolute(
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::absolute(argv[0]).lexically_normal().parent_path().parent_path() / "kiosdeck").string();
  const auto work = std::filesystem::temp_directory_path() / ("kiosdeck-startup-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work / "appdata");
  std::ofstream(work / "config.json") << "{\"port\": " << kiosdeck::platform::free_loopback_port() << "}";
  ::setenv("APPDATA", (work / "appdata").c_str(), 1);
  ::setenv("TEMP", (work / "appdata").c_str(), 1);
  // No browser on PATH and no driver in the working folder: the probe ends at once.
  ::setenv("PATH", "/nonexistent", 1);

  one_start(program, work);  // first run creates the database
  constexpr int runs = 10;
  double total = 0, best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double ms = one_start(program, work);
    if (ms < 0) {
      std::printf("program did not report ready\n");
      return 1;
    }
    total += ms;
    best = std::min(best, ms);
  }
  std::filesystem::remove_all(work);
  const double mean = total / runs;
  std::printf("start-up to \"Ready on port\": mean %.1f ms, best %.1f ms\n", mean, best);
  std::printf("ratio to the 50 ms target: %.2f (target: below 1.00)\n", mean / 50.0);
  return 0;
}
