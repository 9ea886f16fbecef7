#include "app/startup_constants.h"

#include <utility>

#include "configs/constants.h"
#include "platform/executables.h"
#include "webdriver/browser_probe.h"

namespace kiosdeck::app {

void compute_constants() {
  configs::Constants c = configs::build_constants();
  c.CHROME_BINARY = platform::locate_chrome();
  if (auto version = webdriver::get_gchrome_version(c.CHROMEDRIVER_PATH, c.CHROME_BINARY))
    c.USER_AGENT = webdriver::user_agent_for(*version);
  configs::set_constants(std::move(c));
}

}  // namespace kiosdeck::app
