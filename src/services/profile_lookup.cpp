#include "services/profile_lookup.h"

#include "database/profile_model.h"

namespace kiosdeck::services {
namespace {

bool is_inactive(const database::Row& profile) {
  const auto it = profile.find("IsActive");
  if (it == profile.end()) return false;
  return (it->is_number() && it->get<double>() == 0) || (it->is_boolean() && !it->get<bool>());
}

}  // namespace

Outcome<database::Row> active_profile(const std::string& key) {
  auto profile = database::ProfileModel::get_by_id(database::Value(key));
  if (!profile) return not_found(ID_NOT_FOUND);
  if (is_inactive(*profile)) return refused(PROFILE_INACTIVE);
  return std::move(*profile);
}

}  // namespace kiosdeck::services
