#pragma once
#include <vector>

#include "database/profile.h"
#include "database/row.h"

namespace kiosdeck::services {

// The row form of a profile, for the calls into process, monitor and automation that still take
// rows. The only place in the services where a profile becomes a row.
inline database::Row as_row(const database::Profile& profile) { return database::to_json(profile); }

inline std::vector<database::Row> as_rows(const std::vector<database::Profile>& profiles) {
  std::vector<database::Row> rows;
  rows.reserve(profiles.size());
  for (const auto& profile : profiles) rows.push_back(as_row(profile));
  return rows;
}

}  // namespace kiosdeck::services
