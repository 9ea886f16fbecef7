#include "app/kiosdeck_app.h"

#include <cstdio>

#include "app/routes.h"
#include "process/main_process.h"
#include "platform/signals.h"
#include "prettylog/logger.h"

namespace kiosdeck::app {

std::atomic<bool> KiosDeckApp::is_closing{false};

KiosDeckApp::KiosDeckApp(const std::filesystem::path& html_folder)
    : server_(std::make_unique<httpserver::Application>(make_routes(html_folder), make_server_options())) {}

void KiosDeckApp::signal_handler(int) {
  if (!is_closing.exchange(true)) platform::signal_safe_print("exiting...\n");
}

void KiosDeckApp::activate_cancel_signal() {
  platform::install_interrupt_handler(&KiosDeckApp::signal_handler);
  server_->add_periodic_timer(std::chrono::milliseconds(100), [this] { try_exit(); });
}

void KiosDeckApp::try_exit() {
  if (!is_closing.load() || shutdown_done_) return;
  shutdown_done_ = true;
  server_->stop();
  // Cookie capture off, the main window closed, the driver service stopped; each swallows its
  // own failures.
  process::MainProcess::shutdown();
  std::fputs("exit success\n", stdout);
  std::fflush(stdout);
}

}  // namespace kiosdeck::app
