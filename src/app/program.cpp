/*
 * Runs start-up in a fixed order, then the server loop. While the browser probe computes the
 * constants, Ctrl+C only sets a flag. Logging is set up next, after which Ctrl+C cancels start-up
 * outright. The configuration is loaded and applied, the port bound and the browser opened. Only
 * then are the shutdown poll installed, leftover browsers ended and the data prepared. run_program
 * then finishes the bot engine's work and ends the process with run's code.
 */
#include "app/program.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/banner.h"
#include "app/kiosdeck_app.h"
#include "app/leftover_sweep.h"
#include "app/service_assembly.h"
#include "app/shutdown_order.h"
#include "app/startup_constants.h"
#include "configs/app_config.h"
#include "configs/constants.h"
#include "encryption/cipher.h"
#include "pcookies/session_file.h"
#include "platform/desktop.h"
#include "platform/folders.h"
#include "platform/memory.h"
#include "platform/signals.h"
#include "prettylog/logger.h"
#include "prettylog/setup.h"
#include "process/process_table.h"

namespace kiosdeck::app {
namespace {

constexpr const char* LOG_FILE = "kiosdeck.log";

bool has_word(const std::vector<std::string>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Ctrl+C during the browser probe only sets this flag, so the probe can end its driver and
// browser before start-up is abandoned.
std::atomic<bool> probe_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
void interrupt_probe(int) { probe_interrupted.store(true); }

// Until the real handler is installed, Ctrl+C cancels start-up.
void cancel_startup(int) {
  platform::signal_safe_print("\n[Canceled]\n\n");
  std::_Exit(1);
}

void print_line(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int fail(const std::string& message) {
  print_line(message);
  prettylog::root().critical("{}", message);
  return 1;
}

void apply_config(const configs::AppConfig& config) {
  if (config.cipher_passphrase) encryption::set_credential_passphrase(*config.cipher_passphrase);
  if (config.session_file_key) pcookies::set_session_file_key(*config.session_file_key);
  if (config.log_cipher_passphrase) prettylog::set_log_passphrase(*config.log_cipher_passphrase);
}

int run(const std::vector<std::string>& words) {
  platform::limit_allocator_pools();  // before any thread exists
  platform::install_interrupt_handler(interrupt_probe);
  // compute_constants watches the flag, and false is taken as an interruption, so start-up returns
  // 1 before logging exists.
  if (!compute_constants(&probe_interrupted)) {
    platform::signal_safe_print("\n[Canceled]\n\n");
    return 1;
  }

  std::string log_error;
  if (!prettylog::rotate_log(LOG_FILE, &log_error))
    std::fprintf(stderr, "Cannot rotate %s: %s\n", LOG_FILE, log_error.c_str());
  const bool production = configs::APP_ENV == configs::AppEnvMode::production;
  // Every non-production build logs at debug level. Production does so only when "dbglog" is among
  // the words.
  const auto level = !production || has_word(words, "dbglog") ? prettylog::Level::DEBUG : prettylog::Level::INFO;
  if (!prettylog::setup_logging(LOG_FILE, level, production, &log_error))
    std::fprintf(stderr, "Cannot open %s: %s; going on without a log file\n", LOG_FILE, log_error.c_str());

  // From here Ctrl+C ends the process at once with code 1 through _Exit, without unwinding.
  platform::install_interrupt_handler(cancel_startup);
  if (probe_interrupted.load()) cancel_startup(SIGINT);  // pressed between the probe and here
  std::fputs(banner_text().c_str(), stdout);
  std::fflush(stdout);

  const auto load = configs::load_app_config("config.json");
  // A fatal configuration message is printed and logged as critical, and start-up returns 1 before
  // any port is bound.
  if (load.fatal) return fail(*load.fatal);
  apply_config(load.config);
  const int port = load.config.port;
  process::set_web_interface_port(port);

  KiosDeckApp app(platform::executable_folder() / "html", build_services());
  std::string bind_error;
  // Binding comes before the browser opener and the leftover sweep. A second copy that finds the
  // port taken therefore returns 1 without touching the running copy's window.
  if (!app.server().listen(static_cast<uint16_t>(port), &bind_error)) {
    prettylog::root().error("Could not bind on {}: {}", port, bind_error);
    print_line("Could not bind on " + std::to_string(port) + ".");
    return 1;
  }
  print_line("Ready on port " + std::to_string(port));

  // "silent" among the words skips opening the web interface. A missing opener is only logged.
  if (!has_word(words, "silent")) {
    const std::string address = "http://localhost:" + std::to_string(port);
    print_line("Opening " + address);
    if (!platform::open_url(address)) prettylog::root().info("No browser opener found for {}", address);
  }

  // From here Ctrl+C only sets is_closing. A press during the work below is acted on once the loop
  // runs the poll.
  app.activate_cancel_signal();
  end_leftover_browsers();
  try {
    // A StartupError is printed and logged, and 1 is returned without running the loop.
    app.app_initialize();
  } catch (const StartupError& e) {
    return fail(e.what());
  }
  // Returns after stop_serving has stopped the server from the poll.
  app.server().run();
  return 0;
}

}  // namespace

int run_program(const std::vector<std::string>& words) {
  const int code = run(words);
  // Runs after the loop and after every early return. end_process then flushes stdio and calls
  // _Exit with run's code, without waiting for other threads.
  finish_after_loop();
  end_process(code);
}

}  // namespace kiosdeck::app
