#include "database/stack_profile_update.h"

#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "database/connection.h"
#include "database/profile_model.h"
#include "database/profile_table.h"

namespace kiosdeck::database {
namespace {

void check_writable(const Row& row) {
  for (const auto& [column, value] : row.items()) {
    if (value.is_null() || value.is_array() || value.is_object() || value.is_binary())
      throw std::invalid_argument(fmt::format("Profiles.{} cannot take the value {}", column, value.dump()));
  }
}

// The columns a row sets, in its own order (Id is the key, not set).
std::vector<std::string> set_columns(const Row& row) {
  std::vector<std::string> columns;
  for (const auto& [column, value] : row.items())
    if (column != PROFILE_ID) columns.push_back(column);
  return columns;
}

bool sets_columns(const Row& row, const std::vector<std::string>& columns) {
  std::size_t i = 0;
  for (const auto& [column, value] : row.items()) {
    if (column == PROFILE_ID) continue;
    if (i == columns.size() || columns[i] != column) return false;
    ++i;
  }
  return i == columns.size();
}

std::string update_sql(const std::vector<std::string>& columns) {
  std::string assignments;
  for (const auto& column : columns) {
    // The queue holds filtered rows only; checked again because this text becomes SQL.
    if (!is_profile_column(column)) throw std::invalid_argument(fmt::format("'{}' is not a column of Profiles", column));
    if (!assignments.empty()) assignments += ", ";
    assignments += fmt::format("{0} = :{0}", column);
  }
  // A row holding only Id sets nothing; the statement still has to be valid SQL.
  if (assignments.empty()) assignments = "Id = :Id";
  return fmt::format("UPDATE Profiles SET {} WHERE Id = :Id", assignments);
}

}  // namespace

void StackProfileUpdate::update(Row& row) {
  filter_update_row(row);
  check_writable(row);

  std::lock_guard lock(mutex_);
  stack_.push_back(row);
}

void StackProfileUpdate::push_update() {
  std::lock_guard lock(mutex_);
  if (stack_.empty()) return;

  with_connection([&](Cursor& cursor) {
    // Rows queued by the refresh all carry the same columns, so one statement serves the whole
    // batch; a row with another column set gets a statement of its own instead of failing (a
    // failing row would stay queued and fail every later flush).
    std::vector<std::string> columns = set_columns(stack_.front());
    Statement statement = cursor.prepare(update_sql(columns));
    for (const auto& row : stack_) {
      if (!sets_columns(row, columns)) {
        columns = set_columns(row);
        statement = cursor.prepare(update_sql(columns));
      }
      statement.run(row);
    }
  });
  stack_.clear();
}

std::size_t StackProfileUpdate::pending() {
  std::lock_guard lock(mutex_);
  return stack_.size();
}

}  // namespace kiosdeck::database
