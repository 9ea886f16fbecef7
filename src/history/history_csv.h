#pragma once
#include <span>
#include <string>

#include "history/status_point.h"

namespace kiosdeck::history {

// The points as a CSV file: a header row, then one line per point with the time in the
// machine's local time as "YYYY-MM-DD HH:MM:SS". Only digits, '-', ':' and blanks ever appear
// in a field, so none needs quoting.
std::string points_csv(std::span<const StatusPoint> points);

}  // namespace kiosdeck::history
