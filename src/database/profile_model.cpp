/*
 * Implements ProfileModel over the Profiles table along two paths that build the same SQL: row
 * maps bound by named parameters, and typed Profile and ProfileUpdate values bound by position as
 * SqlValues. Column names reach SQL text only from PROFILE_COLUMNS or after is_profile_column or
 * is_profile_key_or_column accepts them, and every value is bound as a parameter. Operations that
 * take no cursor run in their own with_connection scope. Inserts drop the new key from
 * deleted_profiles, and delete_by_ids marks keys there before deleting and removes the profiles'
 * proxies in the same scope.
 */
#include "database/profile_model.h"

#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "database/connection.h"
#include "database/deleted_profiles.h"
#include "database/profile_columns.h"
#include "database/profile_table.h"
#include "database/proxy_model.h"
#include "database/table_catalogue.h"

namespace kiosdeck::database {
namespace {

std::string_view operator_text(Compare op) {
  switch (op) {
    case Compare::equal: return "=";
    case Compare::not_equal: return "!=";
    case Compare::less: return "<";
    case Compare::less_equal: return "<=";
    case Compare::greater: return ">";
    case Compare::greater_equal: return ">=";
    case Compare::like: return "LIKE";
  }
  // Reached only by a Compare value outside the listed enumerators, since every named one returns
  // above.
  throw std::invalid_argument("unknown comparison");
}

// INSERT of all 13 columns as named parameters (`named`) or positional ones, in table order.
std::string insert_sql(OnConflict conflict, bool named = true) {
  // Named and abort gives "INSERT INTO Profiles (Name, Type, …) VALUES (:Name, :Type, …)";
  // positional gives 13 "?" in the same order, which column_values must match.
  std::string names;
  std::string params;
  for (auto column : PROFILE_COLUMNS) {
    if (!names.empty()) {
      names += ", ";
      params += ", ";
    }
    names += column;
    params += named ? fmt::format(":{}", column) : std::string("?");
  }
  return fmt::format("INSERT {}INTO Profiles ({}) VALUES ({})", conflict == OnConflict::ignore ? "OR IGNORE " : "", names, params);
}

std::vector<Profile> profiles_of(const std::vector<Row>& rows) {
  std::vector<Profile> profiles;
  profiles.reserve(rows.size());
  // profile_from_row throws on a malformed row, so one bad row fails the whole list.
  for (const auto& row : rows) profiles.push_back(profile_from_row(row));
  return profiles;
}

std::optional<Profile> profile_of(const std::optional<Row>& row) {
  if (!row) return std::nullopt;
  return profile_from_row(*row);
}

}  // namespace

const Row& ProfileModel::_default_row() {
  // Starting full_row from this row gives every insert all 13 columns, in this key order.
  static const Row row = {
      {"Name", ""},         {"Type", ""},  {"Username", ""},          {"Password", ""},  {"Loggenin", 0},
      {"StoreName", ""},    {"Saldo", 0},  {"NotifOrderPending", 0},  {"NotifChat", 0},  {"NotifComment", 0},
      {"IsActive", 1},      {"LastUpdate", 0},                        {"LastCheck", 0},
  };
  return row;
}

const std::vector<Row>& ProfileModel::_default_data() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> out;
    // Each default is the default row with only Name and Type overlaid.
    for (auto [name, type] : {std::pair{"Profile #1", "shopee"}, {"Profile #2", "bukalapak"}, {"Profile #3", "tokopedia"}}) {
      Row row = _default_row();
      row["Name"] = name;
      row["Type"] = type;
      out.push_back(std::move(row));
    }
    return out;
  }();
  return rows;
}

bool ProfileModel::is_table_exists() {
  return with_connection([](Cursor& cursor) { return table_exists(cursor, PROFILES_TABLE); });
}

bool ProfileModel::install(bool set_default) {
  // Schema, index and defaults share one scope; the result is true whenever the scope returns, and
  // a failure can only surface as an exception.
  with_connection([&](Cursor& cursor) {
    cursor.execute(PROFILES_SCHEMA);
    cursor.execute(PROFILES_CHECK_ORDER_INDEX);
    if (!set_default) return;
    for (const auto& row : _default_data()) insert_row(cursor, row);
  });
  return true;
}

void ProfileModel::install_indexes() {
  with_connection([](Cursor& cursor) { cursor.execute(PROFILES_CHECK_ORDER_INDEX); });
}

Row& ProfileModel::validate_row_column(Row& row) {
  if (!row.is_object()) throw std::invalid_argument("a profile row must be a map of column names to values");
  // erase returns the next element, so the iterator advances only when a key is kept.
  for (auto it = row.begin(); it != row.end();) {
    if (is_profile_column(it.key()))
      ++it;
    else
      it = row.erase(it);
  }
  return row;
}

std::vector<Row> ProfileModel::gets() {
  return with_connection([](Cursor& cursor) { return cursor.execute("SELECT * FROM Profiles ORDER BY Id ASC"); });
}

std::optional<Row> ProfileModel::get_by_id(const Value& key) {
  return with_connection([&](Cursor& cursor) { return cursor.fetch_one("SELECT * FROM Profiles WHERE Id = ?", Value::array({key})); });
}

Row ProfileModel::full_row(const Row& row) {
  Row full = _default_row();
  if (!row.is_object()) throw std::invalid_argument("a profile row must be a map of column names to values");
  for (const auto& [column, value] : row.items())
    if (is_profile_column(column)) full[column] = value;
  return full;
}

std::optional<std::int64_t> ProfileModel::insert_row(Cursor& cursor, const Row& full, OnConflict conflict) {
  // Built once on first call; the choice between them is made per call.
  static const std::string abort_sql = insert_sql(OnConflict::abort);
  static const std::string ignore_sql = insert_sql(OnConflict::ignore);
  cursor.execute(conflict == OnConflict::ignore ? ignore_sql : abort_sql, full);
  // A row skipped by OR IGNORE changes no row, so no key is returned.
  if (cursor.rowcount() <= 0) return std::nullopt;
  const std::int64_t id = cursor.lastrowid();
  // Drops the new key from the same set that delete_by_ids marks.
  deleted_profiles::forget(Value(id));
  return id;
}

std::int64_t ProfileModel::insert(Row& row) {
  validate_row_column(row);
  const Row full = full_row(row);
  // value() throws std::bad_optional_access if the abort insert reports no row.
  return with_connection([&](Cursor& cursor) { return insert_row(cursor, full).value(); });
}

Row& filter_update_row(Row& row) {
  // Unlike validate_row_column, Id is kept here because the UPDATE matches on it.
  if (!row.is_object() || !row.contains("Id")) throw std::invalid_argument(std::string(MISSING_ID_MESSAGE));
  for (auto it = row.begin(); it != row.end();) {
    if (is_profile_key_or_column(it.key()))
      ++it;
    else
      it = row.erase(it);
  }
  return row;
}

void ProfileModel::update(Row& row) {
  filter_update_row(row);
  // With no column to set there is nothing to write (and "SET" with an empty list is not SQL).
  if (row.size() == 1) return;

  std::string assignments;
  // Example: {"Id": 2, "IsActive": 0, "x": 1} filters to Id and IsActive and yields "UPDATE
  // Profiles SET IsActive = :IsActive WHERE Id = :Id".
  for (const auto& [column, value] : row.items()) {
    if (column == PROFILE_ID) continue;
    if (!assignments.empty()) assignments += ", ";
    assignments += fmt::format("{0} = :{0}", column);
  }
  const std::string sql = fmt::format("UPDATE Profiles SET {} WHERE Id = :Id", assignments);
  with_connection([&](Cursor& cursor) { cursor.execute(sql, row); });
}

void ProfileModel::delete_(std::string_view column, const Value& value, Compare op) {
  // Only a checked name enters the SQL text; the value is bound. Unlike delete_by_ids, this
  // neither marks deleted_profiles nor removes proxies.
  if (!is_profile_key_or_column(column)) throw std::invalid_argument(fmt::format("'{}' is not a column of Profiles", column));
  const std::string sql = fmt::format("DELETE FROM Profiles WHERE {} {} ?", column, operator_text(op));
  with_connection([&](Cursor& cursor) { cursor.execute(sql, Value::array({value})); });
}

void ProfileModel::delete_by_id(const Value& key) { delete_by_ids({key}); }

std::int64_t ProfileModel::delete_by_ids(const std::vector<Value>& keys) {
  if (keys.empty()) return 0;
  std::string placeholders;
  // Three keys give "?, ?, ?", each key bound on its own.
  for (std::size_t i = 0; i < keys.size(); ++i) placeholders += i == 0 ? "?" : ", ?";
  const std::string sql = fmt::format("DELETE FROM Profiles WHERE Id IN ({})", placeholders);
  // Marked before the statement runs; if the scope throws, every mark is undone below and the
  // error is rethrown.
  deleted_profiles::mark(keys);
  try {
    return with_connection([&](Cursor& cursor) {
      cursor.execute(sql, Value(keys));
      // Read before the proxy delete so the count is of profiles only.
      const std::int64_t deleted = cursor.rowcount();
      // Same transaction: a profile never goes without its proxy, nor its proxy without it.
      ProxyModel::remove_for_profiles(cursor, keys);
      return deleted;
    });
  } catch (...) {
    for (const auto& key : keys) deleted_profiles::forget(key);
    throw;
  }
}

void ProfileModel::set_profile_active(std::int64_t count) {
  with_connection([&](Cursor& cursor) {
    // Example: count 2 sets every row to 0, then sets 1 on the two lowest Ids; all three
    // statements share one scope.
    if (count == -1) {
      cursor.execute("UPDATE Profiles SET IsActive = 1");
      return;
    }
    cursor.execute("UPDATE Profiles SET IsActive = 0");
    if (count == 0) return;
    cursor.execute("UPDATE Profiles SET IsActive = 1 WHERE Id IN (SELECT Id FROM Profiles ORDER BY Id ASC LIMIT ?)",
                   Value::array({count}));
  });
}

const std::vector<Profile>& ProfileModel::default_profiles() {
  static const std::vector<Profile> profiles = profiles_of([] {
    std::vector<Row> rows;
    for (Row row : _default_data()) {
      // profile_from_row requires every column, so Id 0 is added to rows that lack it.
      row["Id"] = 0;
      rows.push_back(std::move(row));
    }
    return rows;
  }());
  return profiles;
}

std::vector<Profile> ProfileModel::all(Cursor& cursor) {
  // Overload for callers already inside a scope; all() opens one and delegates here.
  return profiles_of(cursor.execute("SELECT * FROM Profiles ORDER BY Id ASC"));
}

std::vector<Profile> ProfileModel::all() {
  return with_connection([](Cursor& cursor) { return all(cursor); });
}

std::optional<Profile> ProfileModel::find(Cursor& cursor, std::int64_t id) {
  return profile_of(cursor.fetch_one("SELECT * FROM Profiles WHERE Id = ?", Value::array({id})));
}

std::optional<Profile> ProfileModel::find(std::int64_t id) {
  return with_connection([&](Cursor& cursor) { return find(cursor, id); });
}

std::optional<Profile> ProfileModel::find(std::string_view key) {
  // A text that profile_key rejects finds nothing without touching the database.
  const auto id = profile_key(key);
  if (!id) return std::nullopt;
  return find(*id);
}

std::vector<Profile> ProfileModel::least_recently_checked(std::size_t count) {
  return with_connection([&](Cursor& cursor) {
    // The WHERE and ORDER BY match the (IsActive, LastCheck) index, so the pick can walk it
    // instead of sorting the table.
    return profiles_of(cursor.execute("SELECT * FROM Profiles WHERE IsActive = 1 ORDER BY LastCheck ASC LIMIT ?",
                                      Value::array({static_cast<std::int64_t>(count)})));
  });
}

std::optional<std::int64_t> ProfileModel::insert(Cursor& cursor, const Profile& profile, OnConflict conflict) {
  static const std::string abort_sql = insert_sql(OnConflict::abort, false);
  static const std::string ignore_sql = insert_sql(OnConflict::ignore, false);
  // 13 values in PROFILE_COLUMNS order, matching the positional placeholders of insert_sql(…,
  // false); Id is not among them.
  const std::vector<SqlValue> values = column_values(profile);
  cursor.prepare(conflict == OnConflict::ignore ? ignore_sql : abort_sql).run(std::span<const SqlValue>(values));
  if (cursor.rowcount() <= 0) return std::nullopt;
  const std::int64_t id = cursor.lastrowid();
  deleted_profiles::forget(Value(id));
  return id;
}

std::int64_t ProfileModel::insert(const Profile& profile) {
  return with_connection([&](Cursor& cursor) { return insert(cursor, profile).value(); });
}

void ProfileModel::update(const ProfileUpdate& update) {
  std::string assignments;
  std::vector<SqlValue> values;
  // for_each_given yields only given columns, with their index into PROFILE_COLUMNS, so names come
  // from the fixed list.
  for_each_given(update, [&](std::size_t index, SqlValue value) {
    if (!assignments.empty()) assignments += ", ";
    assignments += fmt::format("{} = ?", PROFILE_COLUMNS[index]);
    values.push_back(std::move(value));
  });
  if (values.empty()) return;
  // Appended last to bind the trailing "?" of WHERE. Example: {.Id = 2, .IsActive = 0} gives
  // "UPDATE Profiles SET IsActive = ? WHERE Id = ?" with values [0, 2].
  values.emplace_back(update.Id);
  const std::string sql = fmt::format("UPDATE Profiles SET {} WHERE Id = ?", assignments);
  with_connection([&](Cursor& cursor) { cursor.prepare(sql).run(std::span<const SqlValue>(values)); });
}

}  // namespace kiosdeck::database
