/*
 * Builds the run's constants, sets the located Chrome binary, and publishes them with
 * configs::set_constants; a canceled probe publishes nothing.
 */
#include "app/startup_constants.h"

#include <utility>

#include "configs/constants.h"
#include "platform/executables.h"
#include "webdriver/browser_probe.h"

namespace kiosdeck::app {

bool compute_constants(const std::atomic<bool>* cancel) {
  configs::Constants c = configs::build_constants();
  c.CHROME_BINARY = platform::locate_chrome();
  try {
    // A probe that yields no version keeps the USER_AGENT that build_constants gave.
    if (auto version = webdriver::get_gchrome_version(c.CHROMEDRIVER_PATH, c.CHROME_BINARY, {cancel, c.TEMP_PATH}))
      c.USER_AGENT = webdriver::user_agent_for(*version);
  } catch (const webdriver::ProbeCanceled&) {
    return false;
  }
  configs::set_constants(std::move(c));
  return true;
}

}  // namespace kiosdeck::app
