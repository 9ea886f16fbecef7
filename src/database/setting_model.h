#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "database/row.h"

namespace kiosdeck::database {

// The settings the program itself reads; their values are converted on the way in and out.
inline constexpr std::string_view BOT_MULTIPLE_PROCESS = "bot_multiple_process";
inline constexpr std::string_view NOTIFICATION_ENABLE = "notification_enable";
// Each profile's browser window on a Chrome folder of its own, so that no browser storage is shared.
inline constexpr std::string_view BROWSER_ISOLATION = "browser_isolation";
inline constexpr std::int64_t DEFAULT_BOT_MULTIPLE_PROCESS = 5;
inline constexpr bool DEFAULT_NOTIFICATION_ENABLE = true;
inline constexpr bool DEFAULT_BROWSER_ISOLATION = false;

enum class SettingType { integer, boolean };

// The Settings table: one row per key, Value with REAL affinity (numbers stored as reals, other
// texts as text). Static operations only, each in its own scope.
class SettingModel {
 public:
  SettingModel() = delete;

  // The type of a system key; nothing for the web interface's own (untyped) keys.
  static std::optional<SettingType> _setting_type(std::string_view key);

  static bool is_table_exists();
  // Creates the table if absent.
  static bool install();
  // Inserts one row from a map holding "Key" and "Value"; returns the new row key.
  static std::int64_t insert(const Row& row);

  // The stored value of `key` (JSON texts parsed, typed keys converted: bot_multiple_process to an
  // integer, notification_enable to a boolean), or `fallback` when no row holds the key.
  static Value get_setting(std::string_view key, const Value& fallback = nullptr);

  // Stores `value` under `key`, updating the key's row or inserting the first one. Typed keys take
  // the whole-number conversion (std::invalid_argument before anything is written); a map is
  // stored as its JSON text; a value nested deeper than helpers::JSON_MAX_DEPTH is refused
  // (helpers::JsonTooDeep); null or a list is refused by the database (DatabaseError). The check
  // and the write are one transaction that holds the write lock from its start, so concurrent
  // changes of one key never create two rows.
  static void update_setting(std::string_view key, Value value);
};

}  // namespace kiosdeck::database
