#pragma once
#include <string>

#include "database/profile.h"
#include "services/outcome.h"

namespace kiosdeck::services {

inline constexpr const char* ID_NOT_FOUND = "ID Not Found!";
inline constexpr const char* PROFILE_INACTIVE = "Profile tidak aktif!";

// The profile a path key names, when it may be worked on: not_found "ID Not Found!" when no row
// has the key, refused "Profile tidak aktif!" when the profile is paused.
Outcome<database::Profile> active_profile(const std::string& key);

}  // namespace kiosdeck::services
