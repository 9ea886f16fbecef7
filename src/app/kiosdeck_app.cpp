/*
 * Links Ctrl+C to the shutdown. The signal handler only flips the static is_closing flag, and a
 * 100 ms timer on the event loop polls it and calls stop_serving once.
 */
#include "app/kiosdeck_app.h"

#include <chrono>

#include "app/routes.h"
#include "app/shutdown_order.h"
#include "platform/signals.h"
#include "prettylog/logger.h"

namespace kiosdeck::app {

std::atomic<bool> KiosDeckApp::is_closing{false};

KiosDeckApp::KiosDeckApp(const std::filesystem::path& html_folder, services::Services services)
    : services_(std::move(services)),
      server_(std::make_unique<httpserver::Application>(make_routes(html_folder, services_), make_server_options())) {}

void KiosDeckApp::signal_handler(int) {
  // exchange returns the earlier value, so only the first signal prints.
  if (!is_closing.exchange(true)) platform::signal_safe_print("exiting...\n");
}

void KiosDeckApp::activate_cancel_signal() {
  platform::install_interrupt_handler(&KiosDeckApp::signal_handler);
  server_->add_periodic_timer(std::chrono::milliseconds(100), [this] { try_exit(); });
}

void KiosDeckApp::try_exit() {
  if (!is_closing.load() || shutdown_done_) return;
  // Set before stop_serving, so any later tick returns at once.
  shutdown_done_ = true;
  stop_serving(*server_);
}

}  // namespace kiosdeck::app
