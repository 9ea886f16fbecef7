#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_reader.h"
#include "services/outcome.h"

namespace kiosdeck::services {

// Status points of one profile, or of the whole business (no id).
struct StatusSeries {
  std::optional<std::int64_t> id;
  std::vector<history::StatusPoint> points;
};

// The status history per period.
class HistoryService {
 public:
  static constexpr int DEFAULT_DAYS = 7;

  // The points of the last `days` days before `now` (7 when not given) of "dashboard" or of the
  // profile `subject` names. bad_input when days is not a whole number from 1 to 400; not_found
  // "ID Not Found!" when `subject` names no profile.
  Outcome<StatusSeries> series(std::string_view subject, const std::optional<std::string>& days, std::int64_t now) const;
};

}  // namespace kiosdeck::services
