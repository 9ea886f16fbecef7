#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::webdriver {

// Version texts are dotted digit texts such as 92.0.4515.43; "0" stands for a version that could
// not be found.
inline constexpr std::string_view UNKNOWN_VERSION = "0";

// The part before the first '.', or the whole text when it has none.
std::string major_version(std::string_view version);

// The driver's version from `<driver> --version` (run from an argument vector, standard error
// joined to standard output): the first "ChromeDriver <digits and points>" of its output. "0" when
// the program is missing, fails, ends with another code than 0, or prints no such text or text
// that is not UTF-8.
std::string get_chromedriver_version(const std::filesystem::path& driver);

// The browser's version: the headless probe through the driver; when the driver cannot tell (it is
// missing, or is no driver at all), the browser's own `--version`; "0" when neither names one.
std::string get_chrome_version(const std::filesystem::path& driver,
                               const std::optional<std::filesystem::path>& chrome_binary);

// The version a browser prints for --version ("Chromium 120.0.6099.109 built on ...", "Google
// Chrome 120.0.6099.109"), or nothing.
std::optional<std::string> version_from_browser_banner(std::string_view output);

// Whether the driver must be replaced for this browser: the major versions differ, or the driver's
// version is unknown.
bool driver_needs_update(std::string_view driver_version, std::string_view browser_version);

// Whether the driver at `driver` is the one the system's package manager installed (a link into
// /usr, such as Debian's chromium-driver at /usr/bin/chromedriver). Such a driver is kept up to
// date by the package manager with its browser and is never replaced here.
bool is_system_package_driver(const std::filesystem::path& driver);

}  // namespace kiosdeck::webdriver
