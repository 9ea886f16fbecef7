#include "app/browser_shutdown.h"

#include <future>
#include <memory>
#include <thread>

#include "prettylog/logger.h"
#include "process/main_process.h"
#include "process/process_table.h"

namespace kiosdeck::app {

void shut_browsers_down(std::chrono::milliseconds orderly_limit) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  // Detached: when it hangs past the limit it is abandoned; the program ends right after the
  // shutdown and never waits for it.
  std::thread([done] {
    process::MainProcess::shutdown();
    done->set_value();
  }).detach();
  if (finished.wait_for(orderly_limit) == std::future_status::ready) return;
  prettylog::root().warning("The browser did not close within {} ms; ending the driver and its browser",
                            orderly_limit.count());
  process::stop_service();
}

}  // namespace kiosdeck::app
