#include "platform/tethered_spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_setup.h"
#include "platform/executables.h"
#include "platform/spawner_thread.h"

extern char** environ;

namespace kiosdeck::platform {
namespace {

constexpr int REPORT_FD = 3;

// In the forked child: async-signal-safe calls only, never returns.
[[noreturn]] void child_main(const char* path, char* const* argv, char* const* envp, pid_t parent, int report_fd) {
  child_setup::default_signals();
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The program may have died between the fork and the line above; the signal would never come.
  if (::getppid() != parent) ::_exit(127);
  if (report_fd != REPORT_FD) ::dup2(report_fd, REPORT_FD);
  ::fcntl(REPORT_FD, F_SETFD, FD_CLOEXEC);  // closed by a successful exec: the parent reads nothing
  child_setup::close_from(REPORT_FD + 1);
  child_setup::null_stdio();
  child_setup::unblock_signals();
  ::execve(path, argv, envp);
  const int error = errno;
  ssize_t ignored = ::write(REPORT_FD, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

}  // namespace

pid_t spawn_tethered(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  // Everything the child needs is made here: after the fork it may not allocate.
  std::string path = argv[0];
  if (path.find('/') == std::string::npos) {
    const auto found = find_on_path(path);
    if (found.empty()) return -1;
    path = found.front().string();
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  char* const* envp = environ;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = -1;
  run_on_spawner_thread([&] {
    child_setup::SignalsBlocked blocked;
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) child_main(path.c_str(), args.data(), envp, parent, fds[1]);
  });
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  int error = 0;
  ssize_t n = 0;
  do {
    n = ::read(fds[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  if (n > 0) {  // exec failed: the child has ended
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

}  // namespace kiosdeck::platform
