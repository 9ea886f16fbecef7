#pragma once
// Inside database/ only: the walk over a profile's columns that the JSON writer, the readers and the
// statements share, so the table's column order is written down once.
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "database/profile.h"
#include "database/row.h"
#include "database/sql_value.h"

namespace kiosdeck::database {

// Calls visit(column name, field) for Id and the 13 columns, in table order. `P` is Profile or
// ProfileUpdate (const or not).
template <class P, class Visitor>
void for_each_column(P& profile, Visitor&& visit) {
  visit("Id", profile.Id);
  visit("Name", profile.Name);
  visit("Type", profile.Type);
  visit("Username", profile.Username);
  visit("Password", profile.Password);
  visit("Loggenin", profile.Loggenin);
  visit("StoreName", profile.StoreName);
  visit("Saldo", profile.Saldo);
  visit("NotifOrderPending", profile.NotifOrderPending);
  visit("NotifChat", profile.NotifChat);
  visit("NotifComment", profile.NotifComment);
  visit("IsActive", profile.IsActive);
  visit("LastUpdate", profile.LastUpdate);
  visit("LastCheck", profile.LastCheck);
}

inline SqlValue sql_value(const std::string& text) { return text; }
// A boolean is stored as 1/0.
inline SqlValue sql_value(const Cell& cell) {
  return std::visit([](const auto& value) -> SqlValue {
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>)
      return std::int64_t{value ? 1 : 0};
    else
      return value;
  }, cell);
}

// Calls visit(index into PROFILE_COLUMNS, SqlValue) for every column the update gives, in table order.
template <class Visitor>
void for_each_given(const ProfileUpdate& update, Visitor&& visit) {
  std::size_t index = 0;
  for_each_column(update, [&](std::string_view, const auto& field) {
    if constexpr (!std::is_same_v<std::decay_t<decltype(field)>, std::int64_t>) {
      if (field) visit(index, sql_value(*field));
      ++index;
    }
  });
}

// The 13 columns of `profile` in PROFILE_COLUMNS order.
std::vector<SqlValue> column_values(const Profile& profile);

// A row read from the table (SELECT * or the same columns by name). Throws std::invalid_argument
// for a row that lacks a column or holds a value no column of ours can hold (null, a blob).
Profile profile_from_row(const Row& row);

}  // namespace kiosdeck::database
