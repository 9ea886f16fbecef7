#include "platform/signals.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/windows_support.h"

namespace kiosdeck::platform {
namespace {

// The program's interrupt handler, set once at start-up and replaced when start-up is over; read
// by the console's control thread. An atomic, so no lock is taken there.
std::atomic<void (*)(int)> installed_handler{nullptr};

// Runs on a thread the console starts for each event. Ctrl+C and Ctrl+Break ask for the normal
// shutdown. Closing the console window (or logging off, shutting down) ends the process as soon
// as this returns, so it asks for the shutdown and then waits: the program ends itself when done,
// and the system's own limit (about five seconds) bounds the wait.
BOOL WINAPI on_console_event(DWORD event) {
  void (*handler)(int) = installed_handler.load();
  if (!handler) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      handler(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      handler(SIGTERM);
      ::Sleep(10000);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void install_interrupt_handler(void (*handler)(int)) {
  installed_handler.store(handler);
  static const bool registered = ::SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
  (void)registered;
}

void signal_safe_print(const char* text) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  DWORD left = static_cast<DWORD>(std::strlen(text));
  while (left > 0) {
    DWORD written = 0;
    if (!::WriteFile(out, text, left, &written, nullptr) || written == 0) return;
    text += written;
    left -= written;
  }
}

}  // namespace kiosdeck::platform
