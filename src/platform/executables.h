#pragma once
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiosdeck::platform {

#ifdef _WIN32
inline constexpr std::string_view DRIVER_FILE_NAME = "chromedriver.exe";
inline constexpr std::string_view DRIVER_ARCHIVE_NAME = "chromedriver_win32.zip";
// This machine's platform in the browser vendor's tables of testing builds.
inline constexpr std::string_view TESTING_BUILDS_PLATFORM = "win64";
#else
inline constexpr std::string_view DRIVER_FILE_NAME = "chromedriver";
inline constexpr std::string_view DRIVER_ARCHIVE_NAME = "chromedriver_linux64.zip";
// This machine's platform in the browser vendor's tables of testing builds.
inline constexpr std::string_view TESTING_BUILDS_PLATFORM = "linux64";
#endif

// Every executable file called `name` on PATH, in PATH order, as given (links not resolved). On
// Windows a name without an extension is tried with each extension of PATHEXT.
std::vector<std::filesystem::path> find_on_path(std::string_view name);

// The browser, when exactly one distinct executable (after resolving links) among the known
// Chrome names is on PATH; otherwise nothing, and the driver finds the browser itself. On Windows:
// the first line of `where chrome`, else chrome.exe in the usual install folders.
std::optional<std::filesystem::path> locate_chrome();
// Same rule over an explicit list of candidate names (tests).
std::optional<std::filesystem::path> locate_unique(std::span<const std::string_view> names);

bool running_as_root();

}  // namespace kiosdeck::platform
