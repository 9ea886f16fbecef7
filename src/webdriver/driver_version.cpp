#include "webdriver/driver_version.h"

#include <chrono>

#include <re2/re2.h>

#include "webdriver/browser_probe.h"
#include "pcookies/utf8.h"
#include "platform/process.h"

namespace kiosdeck::webdriver {
namespace {

// Both programs answer --version at once; a hung one must not hold a request worker for long.
constexpr std::chrono::seconds VERSION_RUN_LIMIT{15};

std::optional<std::string> version_output(const std::filesystem::path& program) {
  const auto run = platform::run_and_capture({program.string(), "--version"}, VERSION_RUN_LIMIT);
  if (!run.started || run.exit_code != 0 || !pcookies::is_valid_utf8(run.output)) return std::nullopt;
  return run.output;
}

}  // namespace

std::string major_version(std::string_view version) { return std::string(version.substr(0, version.find('.'))); }

std::string get_chromedriver_version(const std::filesystem::path& driver) {
  static const re2::RE2 pattern(R"(ChromeDriver ([0-9\.]+))");
  std::error_code ec;
  // A bare name would be looked up on PATH; the driver is always the file at this path.
  if (!std::filesystem::is_regular_file(driver, ec)) return std::string(UNKNOWN_VERSION);
  const auto output = version_output(driver.has_parent_path() ? driver : std::filesystem::path(".") / driver);
  std::string version;
  if (output && re2::RE2::PartialMatch(*output, pattern, &version)) return version;
  return std::string(UNKNOWN_VERSION);
}

std::optional<std::string> version_from_browser_banner(std::string_view output) {
  static const re2::RE2 pattern(R"(Chrom(?:e|ium) ([0-9]+(?:\.[0-9]+)*))");
  std::string version;
  if (re2::RE2::PartialMatch(output, pattern, &version)) return version;
  return std::nullopt;
}

std::string get_chrome_version(const std::filesystem::path& driver,
                               const std::optional<std::filesystem::path>& chrome_binary) {
  if (auto version = get_gchrome_version(driver, chrome_binary)) return *version;
  // Without a working driver the probe cannot start the browser, and a missing driver could then
  // never be installed: the browser names its own version.
  if (chrome_binary) {
    if (const auto output = version_output(*chrome_binary))
      if (auto version = version_from_browser_banner(*output)) return *version;
  }
  return std::string(UNKNOWN_VERSION);
}

bool driver_needs_update(std::string_view driver_version, std::string_view browser_version) {
  return driver_version == UNKNOWN_VERSION || major_version(driver_version) != major_version(browser_version);
}

bool is_system_package_driver(const std::filesystem::path& driver) {
  std::error_code ec;
  if (!std::filesystem::exists(driver, ec)) return false;
  const auto resolved = std::filesystem::canonical(driver, ec);
  if (ec) return false;
  const auto text = resolved.string();
  return text.starts_with("/usr/");
}

}  // namespace kiosdeck::webdriver
