#include "app/shutdown_order.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/browser_shutdown.h"
#include "botengine/parallel_method.h"

namespace kiosdeck::app {
namespace {

// What the window may take to close in order before its driver is killed. With the driver's stop
// grace and the poll's period the program ends within about four seconds of Ctrl+C.
constexpr std::chrono::milliseconds ORDERLY_BROWSER_SHUTDOWN{2000};

}  // namespace

void stop_serving(httpserver::Application& server) {
  server.stop();
  // Each step swallows its own failures.
  shut_browsers_down(ORDERLY_BROWSER_SHUTDOWN);
  std::fputs("exit success\n", stdout);
  std::fflush(stdout);
}

void finish_after_loop() { botengine::ParallelMethod::shutdown(); }

void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace kiosdeck::app
