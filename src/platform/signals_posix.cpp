/*
 * Installs one handler for SIGINT and SIGTERM and ignores SIGPIPE; printing uses raw write calls
 * so it can run inside that handler.
 */
#include "platform/signals.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace kiosdeck::platform {

void install_interrupt_handler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Most system calls that the handler interrupts then resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A page that goes away mid-answer must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
}

void signal_safe_print(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace kiosdeck::platform
