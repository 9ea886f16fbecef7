#pragma once
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <memory>

#include "httpserver/application.h"
#include "services/services.h"

namespace kiosdeck::app {

// The web application: the server with the program's route table, plus the Ctrl+C handling,
// the shutdown poll and start-up initialisation.
class KiosDeckApp {
 public:
  // `html_folder`: where the web interface files lie (beside the executable); `services`: what the
  // handlers serve (build_services()).
  KiosDeckApp(const std::filesystem::path& html_folder, services::Services services);

  httpserver::Application& server() { return *server_; }

  // Installs signal_handler for Ctrl+C (and SIGTERM) and starts the 100 ms shutdown poll.
  void activate_cancel_signal();
  // Runs in signal context: prints "exiting..." once and sets is_closing, nothing else.
  static void signal_handler(int signal_number);
  // The shutdown poll, on the event loop.
  void try_exit();
  // Prepares folders, tables and settings before the first request. Throws StartupError.
  void app_initialize();

  // Set by the interruption handler, read by the poll: lock-free, so usable in signal context.
  static std::atomic<bool> is_closing;
  static_assert(std::atomic<bool>::is_always_lock_free);

 private:
  services::Services services_;
  std::unique_ptr<httpserver::Application> server_;
  bool shutdown_done_ = false;  // event-loop thread only
};

// A folder, the database or a table that cannot be made: the program cannot work without it.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kiosdeck::app
