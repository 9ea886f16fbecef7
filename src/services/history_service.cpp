/*
 * Parses the days text and the subject, then asks the history reader for the dashboard's points or
 * one profile's points, mapping bad days and unknown profiles to typed errors.
 */
#include "services/history_service.h"

#include <charconv>

#include <fmt/format.h>

#include "services/profile_lookup.h"

namespace kiosdeck::services {
namespace {

// Accepts only a full decimal integer: "7" gives 7, while "", "7d", " 7" or a value past int64
// give nothing.
std::optional<std::int64_t> whole_number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Outcome<StatusSeries> HistoryService::series(std::string_view subject, const std::optional<std::string>& days_text,
                                             std::int64_t now) const {
  // An absent days text falls back to DEFAULT_DAYS; an unparsable one becomes nullopt and fails
  // the range check.
  const std::optional<std::int64_t> days = days_text ? whole_number(*days_text) : DEFAULT_DAYS;
  if (!days || *days < history::MIN_DAYS || *days > history::MAX_DAYS)
    return bad_input(fmt::format("days must be a whole number from {} to {}", history::MIN_DAYS, history::MAX_DAYS));

  if (subject == "dashboard") return StatusSeries{std::nullopt, history::dashboard_points(static_cast<int>(*days), now)};
  const std::optional<std::int64_t> id = whole_number(subject);
  std::optional<std::vector<history::StatusPoint>> points;
  if (id) points = history::profile_points(*id, static_cast<int>(*days), now);
  if (!points) return not_found(ID_NOT_FOUND);
  return StatusSeries{id, std::move(*points)};
}

}  // namespace kiosdeck::services
