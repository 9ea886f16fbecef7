#include "history/history_recorder.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <string>
#include <variant>
#include <vector>

#include "database/profile_table.h"
#include "history/history_table.h"

namespace kiosdeck::history {
namespace {

using database::SqlValue;
using database::StackProfileUpdate;

// The refresh queues integers; a balance may come as a real and a value read back from text as
// text. Anything that is no number reads as a failure code (no change).
std::optional<std::int64_t> as_integer(const SqlValue& value) {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
  if (const auto* real = std::get_if<double>(&value)) {
    if (std::isfinite(*real)) return static_cast<std::int64_t>(std::llround(*real));
    return std::nullopt;
  }
  if (const auto* text = std::get_if<std::string>(&value)) {
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), parsed);
    if (error == std::errc() && end == text->data() + text->size()) return parsed;
  }
  return std::nullopt;
}

constexpr std::size_t NO_COLUMN = database::PROFILE_COLUMNS.size();

constexpr std::uint8_t column_index(std::string_view column) {
  for (std::size_t i = 0; i < database::PROFILE_COLUMNS.size(); ++i)
    if (database::PROFILE_COLUMNS[i] == column) return static_cast<std::uint8_t>(i);
  return NO_COLUMN;
}

// Where each point field sits in a queued row's column indexes.
constexpr std::array<std::uint8_t, POINT_FIELDS.size()> FIELD_COLUMNS = {
    column_index(POINT_FIELDS[0]), column_index(POINT_FIELDS[1]), column_index(POINT_FIELDS[2]),
    column_index(POINT_FIELDS[3]), column_index(POINT_FIELDS[4])};
static_assert(std::ranges::none_of(FIELD_COLUMNS, [](auto index) { return index == NO_COLUMN; }),
              "every point field is a column of Profiles");

// A refresh that was still running when its profile was deleted stores nothing: such points
// would never be pruned, as pruning walks the profiles there are.
constexpr std::string_view INSERT_POINT =
    "INSERT OR REPLACE INTO ProfileHistory "
    "(ProfileId, T, Loggenin, Saldo, NotifOrderPending, NotifChat, NotifComment) "
    "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7 WHERE EXISTS (SELECT 1 FROM Profiles WHERE Id = ?1)";

}  // namespace

std::optional<StatusPoint> HistoryRecorder::last_point(database::Cursor& cursor, std::int64_t profile_id) {
  if (const auto known = last_.find(profile_id); known != last_.end()) return known->second;
  std::optional<StatusPoint> point;
  cursor.each(
      "SELECT T, Loggenin, Saldo, NotifOrderPending, NotifChat, NotifComment FROM ProfileHistory "
      "WHERE ProfileId = ? ORDER BY T DESC LIMIT 1",
      {profile_id}, [&](const database::ResultRow& row) { point = point_of(row); });
  return point;
}

void HistoryRecorder::on_flush(database::Cursor& cursor, std::span<const StackProfileUpdate::PendingUpdate> rows) {
  const std::int64_t now = clock_();
  install_history_table(cursor);
  std::lock_guard lock(mutex_);
  std::optional<database::Statement> insert;
  std::array<SqlValue, 2 + POINT_FIELDS.size()> bound;
  for (const auto& row : rows) {
    const auto profile_id = as_integer(row.id());
    if (!profile_id) continue;
    const std::optional<StatusPoint> last = last_point(cursor, *profile_id);

    StatusPoint point{now, {}};
    bool changed = !last || now - last->t >= KEEPALIVE_SECONDS;
    for (std::size_t i = 0; i < POINT_FIELDS.size(); ++i) {
      const SqlValue* queued = row.value_of(FIELD_COLUMNS[i]);
      std::optional<std::int64_t> value = queued ? as_integer(*queued) : std::nullopt;
      // An unread value keeps the last known one; with none known, the code itself is kept.
      if (last && (!value || is_failure_code(*value))) value = last->values[i];
      point.values[i] = value.value_or(-1);
      if (last && point.values[i] != last->values[i]) changed = true;
    }
    if (!changed) continue;
    // Within one second the later refresh of a profile replaces the earlier point.
    if (!insert) insert.emplace(cursor.prepare(INSERT_POINT));
    bound[0] = *profile_id;
    bound[1] = now;
    for (std::size_t i = 0; i < POINT_FIELDS.size(); ++i) bound[2 + i] = point.values[i];
    insert->run(bound);
    last_[*profile_id] = point;
  }
  if (now >= next_prune_at_) {
    next_prune_at_ = now + PRUNE_INTERVAL_SECONDS;
    prune_step(cursor, now);
  }
}

void HistoryRecorder::prune_step(database::Cursor& cursor, std::int64_t now) {
  std::vector<std::int64_t> ids;
  cursor.each("SELECT Id FROM Profiles WHERE Id > ? ORDER BY Id LIMIT ?", {prune_after_id_, PRUNE_PROFILES_PER_STEP},
              [&](const database::ResultRow& row) { ids.push_back(row.integer(0)); });
  database::Statement prune = cursor.prepare("DELETE FROM ProfileHistory WHERE ProfileId = ? AND T < ?");
  for (const auto id : ids) {
    const std::array<SqlValue, 2> bound = {id, now - RETENTION_SECONDS};
    prune.run(bound);
  }
  prune_after_id_ = ids.size() < static_cast<std::size_t>(PRUNE_PROFILES_PER_STEP) ? 0 : ids.back();
}

}  // namespace kiosdeck::history
