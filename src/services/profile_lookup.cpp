#include "services/profile_lookup.h"

#include "database/profile_model.h"

namespace kiosdeck::services {
namespace {

// A number zero pauses the profile; a text never does, whatever it reads as.
bool is_inactive(const database::Profile& profile) {
  if (const auto* number = std::get_if<std::int64_t>(&profile.IsActive)) return *number == 0;
  if (const auto* real = std::get_if<double>(&profile.IsActive)) return *real == 0;
  return false;
}

}  // namespace

Outcome<database::Profile> active_profile(const std::string& key) {
  auto profile = database::ProfileModel::find(std::string_view(key));
  if (!profile) return not_found(ID_NOT_FOUND);
  if (is_inactive(*profile)) return refused(PROFILE_INACTIVE);
  return std::move(*profile);
}

}  // namespace kiosdeck::services
