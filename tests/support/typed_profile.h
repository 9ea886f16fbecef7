#pragma once
// Tests keep their expectations in JSON, as the API and the live channel show a profile.
#include <functional>

#include <nlohmann/json.hpp>

#include "database/profile.h"
#include "database/profile_columns.h"

namespace kiosdeck::testing {

// A whole Profiles row as read from the table.
inline database::Profile typed(const nlohmann::ordered_json& row) { return database::profile_from_row(row); }
// The profile as its API JSON.
inline nlohmann::ordered_json json_of(const database::Profile& profile) { return database::to_json(profile); }
// A hook that looks at the profile it is handed as JSON.
inline std::function<void(const database::Profile&)> json_hook(std::function<void(const nlohmann::ordered_json&)> hook) {
  return [hook = std::move(hook)](const database::Profile& profile) { hook(json_of(profile)); };
}

}  // namespace kiosdeck::testing
