#pragma once
#include <span>
#include <string>

namespace kiosdeck::history {

// Removes every point of the profiles with these keys (texts as the request gave them), in one
// scope; keys that name no profile are harmless.
void delete_profile_points(std::span<const std::string> keys);

}  // namespace kiosdeck::history
