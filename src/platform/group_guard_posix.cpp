#include "platform/group_guard.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_setup.h"
#include "platform/spawner_thread.h"

namespace kiosdeck::platform {
namespace {

constexpr int WATCHED_FD = 3;

// The guard's whole life, in the forked child: async-signal-safe calls only, never returns.
[[noreturn]] void guard_main(int read_fd, pid_t group) {
  child_setup::default_signals();
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  ::setpgid(0, 0);
  if (read_fd != WATCHED_FD) {
    ::dup2(read_fd, WATCHED_FD);
  }
  // Nothing of the program stays open here: no listening socket, no log, no other guard's pipe
  // (which would keep that guard from ever seeing its end of file).
  child_setup::close_from(WATCHED_FD + 1);
  child_setup::null_stdio();
  child_setup::unblock_signals();
  char byte = 0;
  ssize_t n = 0;
  do {
    n = ::read(WATCHED_FD, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 0) ::kill(-group, SIGKILL);
  ::_exit(0);
}

}  // namespace

GroupGuard GroupGuard::watch(pid_t group) {
  if (group <= 0) return {};
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  pid_t pid = -1;
  // From the spawner thread like the child itself: a fork from a thread that may end is the kind of
  // fork this file exists to avoid, and the blocked signals belong to the forking thread.
  run_on_spawner_thread([&] {
    child_setup::SignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0) guard_main(fds[0], group);
  });
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    return {};
  }
  return GroupGuard(pid, fds[1]);
}

GroupGuard& GroupGuard::operator=(GroupGuard&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    write_fd_ = std::exchange(other.write_fd_, -1);
  }
  return *this;
}

void GroupGuard::release() {
  if (write_fd_ >= 0) {
    const char stand_down = 1;
    while (::write(write_fd_, &stand_down, 1) < 0 && errno == EINTR) {
    }
    ::close(write_fd_);
    write_fd_ = -1;
  }
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
}

}  // namespace kiosdeck::platform
