#include "history/history_reader.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <span>
#include <string>

#include <fmt/format.h>

#include "database/connection.h"
#include "history/history_table.h"

namespace kiosdeck::history {
namespace {

using database::ResultRow;
using database::SqlValue;

constexpr std::int64_t DAY_SECONDS = 86400;

// The next local midnight strictly after `t`; mktime normalises the day past a month's end.
std::int64_t next_local_midnight(std::int64_t t) {
  const std::time_t at = static_cast<std::time_t>(t);
  std::tm local{};
  localtime_r(&at, &local);
  local.tm_mday += 1;
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

// Two seeks per profile and period (its last point's time, then that point); the same work
// as the plainest SQL of the question, so SQLite does it without rows crossing into C++. Run for
// one slice of the active profiles at a time (?2 to ?3, their Id range). The CROSS JOINs fix the
// order (periods, then the slice's profiles by key, then one point each), and the unary + keeps
// SQLite from walking every active profile through the check-order index instead.
constexpr std::string_view DASHBOARD_SQL =
    "WITH ends(e) AS (SELECT value FROM json_each(?1)) "
    "SELECT ends.e AS T, SUM(h.Loggenin = 1) AS Loggenin, SUM(MAX(h.Saldo, 0)) AS Saldo, "
    "SUM(MAX(h.NotifOrderPending, 0)) AS NotifOrderPending, SUM(MAX(h.NotifChat, 0)) AS NotifChat, "
    "SUM(MAX(h.NotifComment, 0)) AS NotifComment "
    "FROM ends CROSS JOIN Profiles p CROSS JOIN ProfileHistory h "
    "WHERE +p.IsActive = 1 AND p.Id BETWEEN ?2 AND ?3 AND h.ProfileId = p.Id AND h.T = "
    "(SELECT MAX(x.T) FROM ProfileHistory x WHERE x.ProfileId = p.Id AND x.T <= ends.e) "
    "GROUP BY ends.e ORDER BY ends.e";

// Seeks per statement. Each statement reads on its own (no transaction spans two), and while one
// reads, the bot's flush cannot commit: a slice of this size keeps that wait to some tens of
// milliseconds, far inside the flush's busy time-out, whatever the number of profiles.
constexpr std::size_t SEEKS_PER_SLICE = 40000;

}  // namespace

std::optional<std::vector<StatusPoint>> profile_points(std::int64_t profile_id, int days, std::int64_t now) {
  return database::with_connection([&](database::Cursor& cursor) -> std::optional<std::vector<StatusPoint>> {
    if (!cursor.fetch_value("SELECT 1 FROM Profiles WHERE Id = ?", {profile_id})) return std::nullopt;
    std::vector<StatusPoint> points;
    if (!history_table_exists(cursor)) return points;
    const std::int64_t start = now - days * DAY_SECONDS;
    cursor.each(
        "SELECT T, Loggenin, Saldo, NotifOrderPending, NotifChat, NotifComment FROM ProfileHistory "
        "WHERE ProfileId = ?1 AND T <= ?3 AND T >= "
        "COALESCE((SELECT MAX(T) FROM ProfileHistory WHERE ProfileId = ?1 AND T < ?2), ?2) ORDER BY T",
        {profile_id, start, now}, [&](const ResultRow& row) { points.push_back(point_of(row)); });
    return points;
  });
}

std::vector<std::int64_t> period_ends(int days, std::int64_t now) {
  const std::int64_t start = now - days * DAY_SECONDS;
  std::vector<std::int64_t> ends;
  if (days <= HOURLY_UP_TO_DAYS) {
    for (std::int64_t e = (start / KEEPALIVE_SECONDS + 1) * KEEPALIVE_SECONDS; e < now; e += KEEPALIVE_SECONDS)
      ends.push_back(e);
  } else {
    for (std::int64_t e = next_local_midnight(start); e < now; e = next_local_midnight(e)) ends.push_back(e);
  }
  ends.push_back(now);
  return ends;
}

std::vector<StatusPoint> dashboard_points(int days, std::int64_t now) {
  const std::vector<std::int64_t> ends = period_ends(days, now);
  std::vector<StatusPoint> points;
  points.reserve(ends.size());
  for (const auto e : ends) points.push_back(StatusPoint{e, {}});
  database::with_connection([&](database::Cursor& cursor) {
    if (!history_table_exists(cursor)) return;
    std::vector<std::int64_t> ids;
    cursor.each("SELECT Id FROM Profiles WHERE IsActive = 1 ORDER BY Id", {}, [&](const ResultRow& row) { ids.push_back(row.integer(0)); });
    const std::size_t slice = std::max<std::size_t>(1, SEEKS_PER_SLICE / (2 * ends.size()));
    const std::string end_list = fmt::format("[{}]", fmt::join(ends, ","));
    database::Statement statement = cursor.prepare(DASHBOARD_SQL);
    for (std::size_t first = 0; first < ids.size(); first += slice) {
      const std::size_t last = std::min(ids.size(), first + slice) - 1;
      const std::array<SqlValue, 3> bound = {end_list, ids[first], ids[last]};
      // Both lists are in time order; periods before any point add nothing.
      std::size_t at = 0;
      statement.each(bound, [&](const ResultRow& row) {
        const StatusPoint sums = point_of(row);
        while (at < points.size() && points[at].t < sums.t) ++at;
        if (at == points.size() || points[at].t != sums.t) return;
        for (std::size_t i = 0; i < sums.values.size(); ++i) points[at].values[i] += sums.values[i];
      });
    }
  });
  return points;
}

}  // namespace kiosdeck::history
