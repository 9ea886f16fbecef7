#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "database/cursor.h"
#include "database/profile.h"
#include "database/row.h"
#include "database/sql_value.h"

namespace kiosdeck::database {

// The process-wide batch of pending profile status updates. Refreshes queue rows with update();
// the bot (after each pass), the refresh_status command and the auto-login job write them all at
// once with push_update(). Static operations only.
class StackProfileUpdate {
 public:
  StackProfileUpdate() = delete;

  struct PendingUpdate;

  // Sees every row of a flush inside the flush's own scope, after the rows were written, so what it
  // writes travels in the same transaction (the status history rides on it). An error it throws
  // fails the flush like a failed row: the batch stays queued.
  class FlushObserver {
   public:
    virtual ~FlushObserver() = default;
    virtual void on_flush(Cursor& cursor, std::span<const PendingUpdate> rows) = 0;
  };

  // Replaces the observer (null: none). Takes the batch mutex, so a running flush finishes with
  // the observer it started with.
  static void set_flush_observer(std::shared_ptr<FlushObserver> observer);

  // Filters `row` in place to Id and the table's columns (the caller builds on that) and queues a
  // copy. No Id: std::invalid_argument with MISSING_ID_MESSAGE. A value the table can never take
  // (null, a list or a map) is refused here with std::invalid_argument, so that one bad row
  // cannot block every later flush; nothing is queued then.
  static void update(Row& row);
  // Queues the given columns of `update` (the refresh gives all 13 of them).
  static void update(const ProfileUpdate& update);

  // Writes every queued row, in queue order, in one scope (one transaction), then empties the
  // batch. Nothing queued: returns without opening the database. On failure (for example the
  // file stays locked past the busy time-out) the error goes to the caller and every row stays
  // queued for the next flush; writing a row again sets the same values.
  static void push_update();

  // Rows waiting for the next flush.
  static std::size_t pending();

  // One queued row, kept in the form it is bound in: a flush of a whole bot pass then costs
  // little more than the UPDATE statements themselves.
  struct PendingUpdate {
    std::array<std::uint8_t, 13> columns{};  // indexes into PROFILE_COLUMNS, in the row's order
    std::size_t column_count = 0;
    std::vector<SqlValue> values;            // the columns' values in that order, then the Id

    const SqlValue& id() const { return values.back(); }
    // The value queued for PROFILE_COLUMNS[column_index], if the row carries that column.
    const SqlValue* value_of(std::uint8_t column_index) const;
  };

 private:

  // Guards `stack_`. Held for a whole flush, including the database write (up to the busy
  // time-out); a leaf lock: nothing else is locked while it is held, and no caller holds it
  // while waiting for another thread.
  static inline std::mutex mutex_;
  static inline std::vector<PendingUpdate> stack_;
  // Guarded by mutex_ as well: a flush reads it under the same lock.
  static inline std::shared_ptr<FlushObserver> observer_;
};

}  // namespace kiosdeck::database
