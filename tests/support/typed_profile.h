#pragma once
// Tests keep their expectations in JSON, as the API and the live channel show a profile.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/profile.h"
#include "database/profile_model.h"

namespace kiosdeck::testing {

// A profile from its JSON (as json_of or the API gives it).
inline database::Profile typed(const nlohmann::ordered_json& json) {
  database::Profile profile;
  profile.Id = json.at("Id").get<std::int64_t>();
  database::apply(profile, database::profile_update_from_json(json));
  return profile;
}
// The profile as its API JSON.
inline nlohmann::ordered_json json_of(const database::Profile& profile) { return database::to_json(profile); }
// A hook that looks at the profile it is handed as JSON.
inline std::function<void(const database::Profile&)> json_hook(std::function<void(const nlohmann::ordered_json&)> hook) {
  return [hook = std::move(hook)](const database::Profile& profile) { hook(json_of(profile)); };
}

// The stored profiles as JSON, in key order.
inline std::vector<nlohmann::ordered_json> stored_profiles() {
  std::vector<nlohmann::ordered_json> all;
  for (const auto& profile : database::ProfileModel::all()) all.push_back(json_of(profile));
  return all;
}
// The stored profile of that key as JSON; nothing when there is none.
inline std::optional<nlohmann::ordered_json> stored_profile(std::int64_t id) {
  const auto profile = database::ProfileModel::find(id);
  if (!profile) return std::nullopt;
  return json_of(*profile);
}

}  // namespace kiosdeck::testing
