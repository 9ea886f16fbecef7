#include "database/setting_model.h"

#include <string>

#include "database/connection.h"
#include "database/setting_values.h"
#include "database/table_catalogue.h"
#include "helpers/json_depth.h"

namespace kiosdeck::database {
namespace {

constexpr std::string_view SETTINGS_SCHEMA =
    "CREATE TABLE IF NOT EXISTS Settings ("
    "Id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "Key TEXT NOT NULL, "
    "Value REAL NOT NULL)";

constexpr std::string_view INSERT_SQL = "INSERT INTO Settings (Key, Value) VALUES (:Key, :Value)";

std::int64_t insert_row(Cursor& cursor, const Row& row) {
  cursor.execute(INSERT_SQL, row);
  return cursor.lastrowid();
}

}  // namespace

std::optional<SettingType> SettingModel::_setting_type(std::string_view key) {
  if (key == BOT_MULTIPLE_PROCESS) return SettingType::integer;
  if (key == NOTIFICATION_ENABLE) return SettingType::boolean;
  if (key == BROWSER_ISOLATION) return SettingType::boolean;
  return std::nullopt;
}

bool SettingModel::is_table_exists() {
  return with_connection([](Cursor& cursor) { return table_exists(cursor, "Settings"); });
}

bool SettingModel::install() {
  with_connection([](Cursor& cursor) { cursor.execute(SETTINGS_SCHEMA); });
  return true;
}

std::int64_t SettingModel::insert(const Row& row) {
  return with_connection([&](Cursor& cursor) { return insert_row(cursor, row); });
}

Value SettingModel::get_setting(std::string_view key, const Value& fallback) {
  const auto row = with_connection([&](Cursor& cursor) {
    return cursor.fetch_one("SELECT Value FROM Settings WHERE Key = ? ORDER BY Id ASC LIMIT 1", Value::array({std::string(key)}));
  });
  if (!row) return fallback;

  Value value = parse_stored_value(row->at("Value"));
  if (const auto type = _setting_type(key)) {
    if (*type == SettingType::integer) return to_setting_integer(value);
    return !is_falsy(value);
  }
  return value;
}

void SettingModel::update_setting(std::string_view key, Value value) {
  // Stored maps are written out and read back whole: refused before anything recurses through them.
  if (helpers::nested_deeper_than(value, helpers::JSON_MAX_DEPTH)) throw helpers::JsonTooDeep(helpers::JSON_MAX_DEPTH);
  if (_setting_type(key)) value = to_setting_integer(value);
  if (value.is_object()) value = value.dump();

  const Value key_text = std::string(key);
  with_connection([&](Cursor& cursor) {
    // The write lock first: another change of the same key waits here (busy time-out) instead of
    // also finding the key absent and inserting a second row. Presence is decided by the row
    // itself, so a stored JSON null counts as present too.
    cursor.begin_immediate();
    if (cursor.fetch_one("SELECT Id FROM Settings WHERE Key = ? LIMIT 1", Value::array({key_text}))) {
      cursor.execute("UPDATE Settings SET Value = ? WHERE Key = ?", Value::array({value, key_text}));
    } else {
      insert_row(cursor, Row{{"Key", key_text}, {"Value", value}});
    }
  });
}

}  // namespace kiosdeck::database
