#pragma once
#include <memory>
#include <string>

#include "webdriver/chrome_options.h"
#include "webdriver/driver_service.h"
#include "webdriver/session.h"

namespace kiosdeck::testing {

// The arguments every test browser gets: no window, and none of Chromium's calls home, which
// only wait for time-outs in a closed network.
inline constexpr const char* TEST_BROWSER_ARGS =
    "--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update "
    "--disable-sync --window-size=1200,900";

// Debian's Chromium, headless, through Debian's ChromeDriver.
inline webdriver::ChromeOptions test_chrome_options() {
  webdriver::ChromeOptions options;
  options.arguments = {"--headless",      "--disable-gpu",
                       "--no-first-run",  "--disable-background-networking",
                       "--disable-component-update", "--disable-sync",
                       "--window-size=1200,900"};
  options.binary = "/usr/bin/chromium";
  return options;
}

// A driver and one headless browser session on it, both ended with the object.
struct TestBrowser {
  webdriver::DriverService driver = webdriver::DriverService::start("/usr/bin/chromedriver");
  std::unique_ptr<webdriver::Session> session =
      webdriver::Session::create(driver.url(), webdriver::chrome_capabilities(test_chrome_options()));
  ~TestBrowser() { session.reset(); }
  webdriver::Session* operator->() { return session.get(); }
};

}  // namespace kiosdeck::testing
