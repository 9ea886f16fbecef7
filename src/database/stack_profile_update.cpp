#include "database/stack_profile_update.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "database/connection.h"
#include "database/profile_columns.h"
#include "database/profile_model.h"
#include "database/profile_table.h"

namespace kiosdeck::database {
namespace {

// A flush refused for one row's values would keep failing with that row still queued, so such
// values are refused when the row is queued.
void check_writable(const Row& row) {
  for (const auto& [column, value] : row.items()) {
    if (value.is_null() || value.is_array() || value.is_object() || value.is_binary())
      throw std::invalid_argument(fmt::format("Profiles.{} cannot take the value {}", column, value.dump()));
  }
}

std::uint8_t column_index(std::string_view column) {
  const auto found = std::find(PROFILE_COLUMNS.begin(), PROFILE_COLUMNS.end(), column);
  if (found == PROFILE_COLUMNS.end()) throw std::invalid_argument(fmt::format("'{}' is not a column of Profiles", column));
  return static_cast<std::uint8_t>(found - PROFILE_COLUMNS.begin());
}

// UPDATE of the given columns with positional parameters, the Id last.
std::string update_sql(std::span<const std::uint8_t> columns) {
  std::string assignments;
  for (const auto index : columns) {
    if (!assignments.empty()) assignments += ", ";
    assignments += fmt::format("{} = ?", PROFILE_COLUMNS[index]);
  }
  // A row holding only Id sets nothing; the statement still has to be valid SQL.
  if (assignments.empty()) return "UPDATE Profiles SET Id = Id WHERE Id = ?";
  return fmt::format("UPDATE Profiles SET {} WHERE Id = ?", assignments);
}

}  // namespace

void StackProfileUpdate::update(Row& row) {
  filter_update_row(row);
  check_writable(row);

  PendingUpdate pending;
  pending.values.reserve(row.size());
  SqlValue id;
  for (const auto& [column, value] : row.items()) {
    if (column == PROFILE_ID) {
      id = to_sql_value(value);
      continue;
    }
    pending.columns[pending.column_count++] = column_index(column);
    pending.values.push_back(to_sql_value(value));
  }
  pending.values.push_back(std::move(id));

  std::lock_guard lock(mutex_);
  stack_.push_back(std::move(pending));
}

void StackProfileUpdate::update(const ProfileUpdate& update) {
  PendingUpdate pending;
  pending.values.reserve(PROFILE_COLUMNS.size() + 1);
  for_each_given(update, [&](std::size_t index, SqlValue value) {
    pending.columns[pending.column_count++] = static_cast<std::uint8_t>(index);
    pending.values.push_back(std::move(value));
  });
  pending.values.emplace_back(update.Id);

  std::lock_guard lock(mutex_);
  stack_.push_back(std::move(pending));
}

void StackProfileUpdate::push_update() {
  std::lock_guard lock(mutex_);
  if (stack_.empty()) return;

  with_connection([&](Cursor& cursor) {
    // Rows queued by the refresh all carry the same columns, so one statement serves the whole
    // batch; a row with another column set gets a statement of its own instead of failing (a
    // failing row would stay queued and fail every later flush).
    auto columns_of = [](const PendingUpdate& pending) {
      return std::span<const std::uint8_t>(pending.columns.data(), pending.column_count);
    };
    std::span<const std::uint8_t> columns = columns_of(stack_.front());
    Statement statement = cursor.prepare(update_sql(columns));
    for (const auto& pending : stack_) {
      if (!std::ranges::equal(columns_of(pending), columns)) {
        columns = columns_of(pending);
        statement = cursor.prepare(update_sql(columns));
      }
      statement.run(std::span<const SqlValue>(pending.values));
    }
    if (observer_) observer_->on_flush(cursor, stack_);
  });
  stack_.clear();
}

void StackProfileUpdate::set_flush_observer(std::shared_ptr<FlushObserver> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

const SqlValue* StackProfileUpdate::PendingUpdate::value_of(std::uint8_t column_index) const {
  for (std::size_t i = 0; i < column_count; ++i)
    if (columns[i] == column_index) return &values[i];
  return nullptr;
}

std::size_t StackProfileUpdate::pending() {
  std::lock_guard lock(mutex_);
  return stack_.size();
}

}  // namespace kiosdeck::database
