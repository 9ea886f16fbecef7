// The start-up browser probe: the version from the driver's refusal, and from a real browser.
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "webdriver/browser_probe.h"

using namespace kiosdeck;

// Each case pairs a driver error message with the browser version expected from it, or with no
// version at all.
TEST(BrowserVersion, TakenFromTheDriversRefusal) {
  struct Case {
    std::string message;
    std::optional<std::string> version;
  };
  // A bare "Current browser version is" sentence, without the "session not created" refusal or the
  // binary path after it, gives no version.
  const Case cases[] = {
      {"session not created: This version of ChromeDriver only supports Chrome version 93\n"
       "Current browser version is 94.0.4606.61 with binary path /usr/bin/chromium",
       "94.0.4606.61"},
      {"Current browser version is 94.0.4606.61", std::nullopt},
      {"no version here", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(webdriver::version_from_refusal(c.message), c.version) << c.message;
  // The user agent places the full browser version between a fixed Windows Chrome prefix and the
  // Safari suffix.
  EXPECT_EQ(webdriver::user_agent_for("94.0.4606.61"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/94.0.4606.61 "
            "Safari/537.36");
}

TEST(BrowserVersion, ProbesTheInstalledBrowserThroughTheDriver) {
  // A driver path that does not exist yields no version instead of an exception.
  EXPECT_EQ(webdriver::get_gchrome_version("/nonexistent/chromedriver", std::nullopt), std::nullopt);
  // The live probe runs only where the distribution's driver package is installed.
  if (!std::filesystem::exists("/usr/bin/chromedriver")) GTEST_SKIP() << "chromium-driver is not installed";
  const auto version = webdriver::get_gchrome_version("/usr/bin/chromedriver", std::nullopt);
  ASSERT_TRUE(version);
  // The cast is there because std::isdigit has undefined behaviour for negative char values.
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version->front()))) << *version;
  EXPECT_NE(version->find('.'), std::string::npos);
}
