#pragma once

namespace kiosdeck::platform {

// Installs `handler` for the console interrupt (SIGINT) and SIGTERM. The handler runs in
// signal context: it may only use async-signal-safe calls and lock-free atomics. On Windows it is
// the console control handler: Ctrl+C and Ctrl+Break call it with SIGINT; closing the console
// window, logging off or shutting down call it with SIGTERM and leave the program a few seconds to
// end by itself.
void install_interrupt_handler(void (*handler)(int));

// Writes text to standard output with write(2) (Windows: WriteFile), safe inside a signal handler.
void signal_safe_print(const char* text);

}  // namespace kiosdeck::platform
