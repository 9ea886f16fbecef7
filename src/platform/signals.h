#pragma once

namespace kiosdeck::platform {

// Installs `handler` for the console interrupt (SIGINT) and SIGTERM. The handler runs in
// signal context: it may only use async-signal-safe calls and lock-free atomics.
void install_interrupt_handler(void (*handler)(int));

// Writes text to standard output with write(2), safe inside a signal handler.
void signal_safe_print(const char* text);

}  // namespace kiosdeck::platform
