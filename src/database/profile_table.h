#pragma once
#include <array>
#include <string_view>

namespace kiosdeck::database {

// The fixed names of the Profiles table. Only these ever reach SQL text; any other column name
// is refused before a statement is built.
inline constexpr std::string_view PROFILES_TABLE = "Profiles";
inline constexpr std::string_view PROFILE_ID = "Id";

// The 13 columns after Id, in table order (also the order of the default row).
inline constexpr std::array<std::string_view, 13> PROFILE_COLUMNS = {
    "Name",  "Type",  "Username",  "Password",  "Loggenin",  "StoreName",  "Saldo",
    "NotifOrderPending",  "NotifChat",  "NotifComment",  "IsActive",  "LastUpdate",  "LastCheck"};

inline constexpr std::string_view PROFILES_SCHEMA =
    "CREATE TABLE IF NOT EXISTS Profiles ("
    "Id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "Name TEXT NOT NULL, "
    "Type TEXT NOT NULL, "
    "Username TEXT NOT NULL, "
    "Password TEXT NOT NULL, "
    "Loggenin INTEGER NOT NULL, "
    "StoreName TEXT NOT NULL, "
    "Saldo INTEGER NOT NULL, "
    "NotifOrderPending INTEGER NOT NULL, "
    "NotifChat INTEGER NOT NULL, "
    "NotifComment INTEGER NOT NULL, "
    "IsActive INTEGER NOT NULL, "
    "LastUpdate INTEGER NOT NULL, "
    "LastCheck INTEGER NOT NULL)";

// The bot picks the active profiles checked least recently many times a minute; without this index
// every pick reads and sorts the whole table.
inline constexpr std::string_view PROFILES_CHECK_ORDER_INDEX =
    "CREATE INDEX IF NOT EXISTS ProfilesByLastCheck ON Profiles (IsActive, LastCheck)";

// One of the 13 columns (Id excluded).
constexpr bool is_profile_column(std::string_view name) {
  for (auto column : PROFILE_COLUMNS)
    if (column == name) return true;
  return false;
}

// Id or one of the 13 columns.
constexpr bool is_profile_key_or_column(std::string_view name) { return name == PROFILE_ID || is_profile_column(name); }

}  // namespace kiosdeck::database
