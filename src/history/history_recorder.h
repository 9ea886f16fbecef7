#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>

#include "database/stack_profile_update.h"
#include "history/epoch_clock.h"
#include "history/status_point.h"

namespace kiosdeck::history {

// Turns the rows of each profile-update flush into history points, in the flush's own
// transaction: a point when a value differs from the profile's last point or when that point is
// an hour old. A failure code never counts as a change: the last known value is kept instead.
// Every minute of clock time, a flush also prunes the points past the retention of a few
// profiles, so no single flush holds the database long.
class HistoryRecorder final : public database::StackProfileUpdate::FlushObserver {
 public:
  explicit HistoryRecorder(EpochClock clock = system_epoch_seconds) : clock_(std::move(clock)) {}

  void on_flush(database::Cursor& cursor, std::span<const database::StackProfileUpdate::PendingUpdate> rows) override;

  // How many profiles one prune step visits; a step is a few index seeks per profile.
  static constexpr int PRUNE_PROFILES_PER_STEP = 64;
  static constexpr std::int64_t PRUNE_INTERVAL_SECONDS = 60;

 private:
  std::optional<StatusPoint> last_point(database::Cursor& cursor, std::int64_t profile_id);
  void prune_step(database::Cursor& cursor, std::int64_t now);

  EpochClock clock_;
  // Guards last_, prune_after_id_ and next_prune_at_. Only taken inside a flush, under the
  // batch's mutex (that one first); nothing else is locked while it is held.
  std::mutex mutex_;
  // Each profile's last stored point, read from the table the first time a profile is flushed.
  std::unordered_map<std::int64_t, StatusPoint> last_;
  std::int64_t prune_after_id_ = 0;
  std::int64_t next_prune_at_ = 0;
};

}  // namespace kiosdeck::history
