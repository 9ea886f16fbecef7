/*
 * Async-signal-safe steps for a forked child before exec: resetting signal actions and the mask,
 * putting standard streams on /dev/null and closing inherited descriptors; SignalsBlocked covers
 * the fork in the parent.
 */
#include "platform/child_setup.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kiosdeck::platform::child_setup {

void default_signals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    // Their actions cannot be changed, so sigaction would only fail for them.
    if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

void null_stdio() {
  const int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd < 0) return;
  for (int fd = 0; fd < 3; ++fd) ::dup2(null_fd, fd);
  // When descriptor 0, 1 or 2 was closed, open returns that number, and it must stay open as a
  // standard stream.
  if (null_fd > 2) ::close(null_fd);
}

void close_from(int first) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) return;
#endif
  // Older kernels: the descriptors a program of this size can have.
  for (int fd = first; fd < 65536; ++fd) ::close(fd);
}

void unblock_signals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

SignalsBlocked::SignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved_);
}

SignalsBlocked::~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace kiosdeck::platform::child_setup
