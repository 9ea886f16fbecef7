#pragma once
// Inside database/ only: the walk over a profile's columns that the JSON writer, the readers and the
// statements share, so the table's column order is written down once.
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "database/profile.h"
#include "database/row.h"
#include "database/sql_value.h"

namespace kiosdeck::database {

// One column as the member of Profile and the member of ProfileUpdate that hold it.
template <class ProfileField, class UpdateField>
struct ColumnMembers {
  std::string_view name;
  ProfileField Profile::*profile;
  UpdateField ProfileUpdate::*update;
};
// Spelled out: clang before 17 deduces no template arguments for an aggregate on its own.
template <class ProfileField, class UpdateField>
ColumnMembers(std::string_view, ProfileField Profile::*, UpdateField ProfileUpdate::*)
    -> ColumnMembers<ProfileField, UpdateField>;

// Id and the 13 columns, in table order: the one list every walk below reads.
inline constexpr std::tuple PROFILE_COLUMN_MEMBERS{
    ColumnMembers{"Id", &Profile::Id, &ProfileUpdate::Id},
    ColumnMembers{"Name", &Profile::Name, &ProfileUpdate::Name},
    ColumnMembers{"Type", &Profile::Type, &ProfileUpdate::Type},
    ColumnMembers{"Username", &Profile::Username, &ProfileUpdate::Username},
    ColumnMembers{"Password", &Profile::Password, &ProfileUpdate::Password},
    ColumnMembers{"Loggenin", &Profile::Loggenin, &ProfileUpdate::Loggenin},
    ColumnMembers{"StoreName", &Profile::StoreName, &ProfileUpdate::StoreName},
    ColumnMembers{"Saldo", &Profile::Saldo, &ProfileUpdate::Saldo},
    ColumnMembers{"NotifOrderPending", &Profile::NotifOrderPending, &ProfileUpdate::NotifOrderPending},
    ColumnMembers{"NotifChat", &Profile::NotifChat, &ProfileUpdate::NotifChat},
    ColumnMembers{"NotifComment", &Profile::NotifComment, &ProfileUpdate::NotifComment},
    ColumnMembers{"IsActive", &Profile::IsActive, &ProfileUpdate::IsActive},
    ColumnMembers{"LastUpdate", &Profile::LastUpdate, &ProfileUpdate::LastUpdate},
    ColumnMembers{"LastCheck", &Profile::LastCheck, &ProfileUpdate::LastCheck},
};

// Calls visit(column name, field) for Id and the 13 columns, in table order. `P` is Profile or
// ProfileUpdate (const or not).
template <class P, class Visitor>
void for_each_column(P& profile, Visitor&& visit) {
  std::apply([&](const auto&... column) {
    if constexpr (std::is_same_v<std::remove_const_t<P>, Profile>)
      (visit(column.name, profile.*column.profile), ...);
    else
      (visit(column.name, profile.*column.update), ...);
  }, PROFILE_COLUMN_MEMBERS);
}

// Calls visit(column name, profile's field, update's field) for the 13 columns (Id left out), in
// table order. `P` is Profile and `U` ProfileUpdate, either const or not.
template <class P, class U, class Visitor>
void for_each_column_pair(P& profile, U& update, Visitor&& visit) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(std::get<I + 1>(PROFILE_COLUMN_MEMBERS).name, profile.*std::get<I + 1>(PROFILE_COLUMN_MEMBERS).profile,
           update.*std::get<I + 1>(PROFILE_COLUMN_MEMBERS).update), ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(PROFILE_COLUMN_MEMBERS)> - 1>());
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
