#include "history/history_reader.h"

#include <ctime>
#include <string>

#include "database/connection.h"
#include "history/history_table.h"

namespace kiosdeck::history {
namespace {

using database::Value;

constexpr std::int64_t DAY_SECONDS = 86400;

StatusPoint point_of(const database::Row& row) {
  StatusPoint point;
  point.t = row["T"].get<std::int64_t>();
  for (std::size_t i = 0; i < POINT_FIELDS.size(); ++i) point.values[i] = row[POINT_FIELDS[i]].get<std::int64_t>();
  return point;
}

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
// as the plainest SQL of the question, so SQLite does it without rows crossing into C++.
constexpr std::string_view DASHBOARD_SQL =
    "WITH ends(e) AS (SELECT value FROM json_each(?1)), "
    "latest(e, pid, t) AS (SELECT ends.e, p.Id, "
    "(SELECT MAX(h.T) FROM ProfileHistory h WHERE h.ProfileId = p.Id AND h.T <= ends.e) "
    "FROM ends CROSS JOIN Profiles p WHERE p.IsActive = 1) "
    "SELECT latest.e AS T, SUM(h.Loggenin = 1) AS Loggenin, SUM(MAX(h.Saldo, 0)) AS Saldo, "
    "SUM(MAX(h.NotifOrderPending, 0)) AS NotifOrderPending, SUM(MAX(h.NotifChat, 0)) AS NotifChat, "
    "SUM(MAX(h.NotifComment, 0)) AS NotifComment "
    "FROM latest JOIN ProfileHistory h ON h.ProfileId = latest.pid AND h.T = latest.t "
    "GROUP BY latest.e ORDER BY latest.e";

}  // namespace

std::optional<std::vector<StatusPoint>> profile_points(std::int64_t profile_id, int days, std::int64_t now) {
  return database::with_connection([&](database::Cursor& cursor) -> std::optional<std::vector<StatusPoint>> {
    if (!cursor.fetch_one("SELECT 1 FROM Profiles WHERE Id = ?", Value::array({profile_id}))) return std::nullopt;
    std::vector<StatusPoint> points;
    if (!history_table_exists(cursor)) return points;
    const std::int64_t start = now - days * DAY_SECONDS;
    const auto rows = cursor.execute(
        "SELECT T, Loggenin, Saldo, NotifOrderPending, NotifChat, NotifComment FROM ProfileHistory "
        "WHERE ProfileId = ?1 AND T <= ?3 AND T >= "
        "COALESCE((SELECT MAX(T) FROM ProfileHistory WHERE ProfileId = ?1 AND T < ?2), ?2) ORDER BY T",
        Value::array({profile_id, start, now}));
    points.reserve(rows.size());
    for (const auto& row : rows) points.push_back(point_of(row));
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
    const auto rows = cursor.execute(DASHBOARD_SQL, Value::array({Value(ends).dump()}));
    // Both lists are in time order; periods before any point keep their zeros.
    std::size_t at = 0;
    for (const auto& row : rows) {
      const StatusPoint sums = point_of(row);
      while (at < points.size() && points[at].t < sums.t) ++at;
      if (at < points.size() && points[at].t == sums.t) points[at] = sums;
    }
  });
  return points;
}

}  // namespace kiosdeck::history
