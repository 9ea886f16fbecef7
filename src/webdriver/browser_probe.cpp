#include "webdriver/browser_probe.h"

#include <re2/re2.h>

#include "webdriver/chrome_options.h"
#include "webdriver/driver_service.h"
#include "webdriver/session.h"

namespace kiosdeck::webdriver {

std::optional<std::string> version_from_refusal(std::string_view message) {
  static const re2::RE2 pattern(R"(Current browser version is ([0-9\.]+) )");
  std::string version;
  if (re2::RE2::PartialMatch(message, pattern, &version)) return version;
  return std::nullopt;
}

std::string user_agent_for(std::string_view chrome_version) {
  return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" +
         std::string(chrome_version) + " Safari/537.36";
}

std::optional<std::string> get_gchrome_version(const std::filesystem::path& driver,
                                               const std::optional<std::filesystem::path>& chrome_binary) {
  try {
    ChromeOptions options;
    options.exclude_switches = {"enable-logging"};
    options.arguments = {"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync"};
    options.binary = chrome_binary;
    options.use_automation_extension = false;
    auto service = DriverService::start(driver);
    auto session = Session::create(service.url(), chrome_capabilities(options));
    const auto& caps = session->capabilities();
    std::optional<std::string> version;
    if (caps.contains("browserVersion") && caps["browserVersion"].is_string())
      version = caps["browserVersion"].get<std::string>();
    else if (caps.contains("version") && caps["version"].is_string())
      version = caps["version"].get<std::string>();
    session->quit();
    service.stop();
    return version;
  } catch (const std::exception& e) {
    return version_from_refusal(e.what());
  }
}

}  // namespace kiosdeck::webdriver
