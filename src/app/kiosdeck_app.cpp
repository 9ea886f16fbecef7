#include "app/kiosdeck_app.h"

#include <chrono>
#include <cstdio>

#include "app/browser_shutdown.h"
#include "app/routes.h"
#include "platform/signals.h"
#include "prettylog/logger.h"

namespace kiosdeck::app {

namespace {

// What the window may take to close in order before its driver is killed. With the driver's stop
// grace and the poll's period the program ends within about four seconds of Ctrl+C.
constexpr std::chrono::milliseconds ORDERLY_BROWSER_SHUTDOWN{2000};

}  // namespace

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
  // own failures. Bounded, so that Ctrl+C ends the program within seconds whatever the page does.
  shut_browsers_down(ORDERLY_BROWSER_SHUTDOWN);
  std::fputs("exit success\n", stdout);
  std::fflush(stdout);
}

}  // namespace kiosdeck::app
