#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace kiosdeck::history {

// The status values a point keeps, in this order everywhere (table, API, CSV).
inline constexpr std::array<std::string_view, 5> POINT_FIELDS = {"Loggenin", "Saldo", "NotifOrderPending", "NotifChat",
                                                                 "NotifComment"};

// One stored point: seconds since the epoch (UTC) and the values then.
struct StatusPoint {
  std::int64_t t = 0;
  std::array<std::int64_t, POINT_FIELDS.size()> values{};

  bool operator==(const StatusPoint&) const = default;
};

// -1 and -2 are the checks' failure codes: the value could not be read, so it says nothing about
// the shop and never counts as a change.
constexpr bool is_failure_code(std::int64_t value) { return value == -1 || value == -2; }

// A point is kept at least this often for a profile whose values stand still, so a chart of any
// hour has a value; at most 24 points a day for an idle shop.
inline constexpr std::int64_t KEEPALIVE_SECONDS = 3600;
// Points older than this are pruned.
inline constexpr std::int64_t RETENTION_SECONDS = 400LL * 86400;

}  // namespace kiosdeck::history
