#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "history/status_point.h"

namespace kiosdeck::history {

inline constexpr int MIN_DAYS = 1;
inline constexpr int MAX_DAYS = 400;
// Up to this many days the dashboard has a point per hour, beyond it one per day.
inline constexpr int HOURLY_UP_TO_DAYS = 30;

// One profile's points of the last `days` days before `now`, in time order, led by the last
// point before the window so a chart starts with a value. Null when no profile has that id.
std::optional<std::vector<StatusPoint>> profile_points(std::int64_t profile_id, int days, std::int64_t now);

// The ends of the dashboard's periods in the window: every full hour (or, beyond
// HOURLY_UP_TO_DAYS, every local midnight) after the window's start, then `now` itself.
std::vector<std::int64_t> period_ends(int days, std::int64_t now);

// The whole business at each period end: over the active profiles, each taken at its last point
// at or before that time, how many were logged in and the sums of the balances and counters
// (failure codes add nothing). A profile without a point yet adds nothing.
std::vector<StatusPoint> dashboard_points(int days, std::int64_t now);

}  // namespace kiosdeck::history
