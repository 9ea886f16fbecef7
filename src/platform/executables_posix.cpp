/*
 * Searches PATH for executables and picks the Chrome binary when the known names lead to exactly
 * one file.
 */
#include "platform/executables.h"

#include <array>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace kiosdeck::platform {

std::vector<std::filesystem::path> find_on_path(std::string_view name) {
  std::vector<std::filesystem::path> found;
  const char* path = std::getenv("PATH");
  // A name with a slash is a path, not a PATH lookup, so it finds nothing; an unset PATH also
  // gives nothing.
  if (!path || name.empty() || name.find('/') != std::string_view::npos) return found;
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // Empty entries are skipped; e.g. PATH "/usr/bin::/bin" checks /usr/bin/name and /bin/name.
    if (!dir.empty()) {
      std::filesystem::path candidate = std::filesystem::path(dir) / name;
      struct stat info {};
      // stat follows links, so a link to a regular executable file counts.
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        found.push_back(std::move(candidate));
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return found;
}

std::optional<std::filesystem::path> locate_chrome() {
  static constexpr std::array<std::string_view, 5> names = {"google-chrome", "google-chrome-stable", "chromium",
                                                            "chromium-browser", "chrome"};
  return locate_unique(names);
}

bool running_as_root() { return ::geteuid() == 0; }

}  // namespace kiosdeck::platform
