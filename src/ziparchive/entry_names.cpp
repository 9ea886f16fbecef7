/*
 * Decides whether a zip entry name stays inside the folder it is unpacked into. It refuses empty,
 * absolute and backslashed names, and any ".." component.
 */
#include "ziparchive/entry_names.h"

#include <filesystem>

namespace kiosdeck::ziparchive {

bool entry_stays_inside(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
#ifdef _WIN32
  if (name.find(':') != std::string_view::npos) return false;
#endif
  // "a/../../b" is refused for its ".." part, while "a/..b" passes, as "..b" is a plain name.
  for (const auto& part : std::filesystem::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace kiosdeck::ziparchive
