#include "platform/executables.h"

#include <set>
#include <system_error>

// The search that is the same on every system: each system's own file finds the candidates.
namespace kiosdeck::platform {

std::optional<std::filesystem::path> locate_unique(std::span<const std::string_view> names) {
  std::set<std::filesystem::path> distinct;
  for (auto name : names) {
    for (const auto& candidate : find_on_path(name)) {
      std::error_code ec;
      auto resolved = std::filesystem::canonical(candidate, ec);
      distinct.insert(ec ? candidate : resolved);
    }
  }
  if (distinct.size() != 1) return std::nullopt;
  return *distinct.begin();
}

}  // namespace kiosdeck::platform
