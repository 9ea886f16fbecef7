#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/cell.h"

namespace kiosdeck::database {

// The value of a column whose stored form can vary (helpers/cell.h). SQLite's affinity keeps what an
// INTEGER column cannot convert (a text that does not read as a number, a real with a fraction) as it
// came, and the refresh hands on values before the table converts them (LastCheck as its 14-digit
// text, a StoreName failure code as the integer, a counter a marketplace sent as true). Carried as
// it is, so that it is answered unchanged. The table never gives back a boolean.
using Cell = helpers::Cell;

// The cell as a whole number: an integer itself, a real without fraction, a text of decimal digits
// with an optional leading '-', a boolean as 1/0; nullopt for anything else.
std::optional<std::int64_t> cell_integer(const Cell& cell);
// The cell as text: a text itself, an integer in decimal, a real as JSON writes it.
std::string cell_text(const Cell& cell);

// One row of the Profiles table. Field names are the column names; the defaults are those of a
// new row (every text empty, every number 0, IsActive 1).
struct Profile {
  std::int64_t Id = 0;
  std::string Name;
  std::string Type;
  std::string Username;
  std::string Password;
  Cell Loggenin = std::int64_t{0};
  Cell StoreName = std::string();
  Cell Saldo = std::int64_t{0};
  Cell NotifOrderPending = std::int64_t{0};
  Cell NotifChat = std::int64_t{0};
  Cell NotifComment = std::int64_t{0};
  Cell IsActive = std::int64_t{1};
  Cell LastUpdate = std::int64_t{0};
  Cell LastCheck = std::int64_t{0};
};

// A change of some columns of the profile `Id`: a field left empty keeps its stored value. Every
// field starts empty, so that {.Id = 2, .IsActive = 0} names just the columns it changes.
struct ProfileUpdate {
  std::int64_t Id = 0;
  std::optional<std::string> Name{};
  std::optional<std::string> Type{};
  std::optional<std::string> Username{};
  std::optional<std::string> Password{};
  std::optional<Cell> Loggenin{};
  std::optional<Cell> StoreName{};
  std::optional<Cell> Saldo{};
  std::optional<Cell> NotifOrderPending{};
  std::optional<Cell> NotifChat{};
  std::optional<Cell> NotifComment{};
  std::optional<Cell> IsActive{};
  std::optional<Cell> LastUpdate{};
  std::optional<Cell> LastCheck{};

  // Whether any column is given (an update of none writes nothing).
  bool empty() const;
};

// Every column of `profile` as an update of its row.
ProfileUpdate update_of(const Profile& profile);

// Overlays the given fields of `update` on `profile` (Id untouched).
void apply(Profile& profile, const ProfileUpdate& update);

// The key of a profile as a route or a form gives it: a text of ASCII digits that fits a key
// (leading zeros allowed). Anything else (empty, with a comma, a sign, too large) names no row,
// as the table's integer key compares with such texts.
std::optional<std::int64_t> profile_key(std::string_view text);

// The columns of a request body (a JSON object), as the table would take them: the 13 columns
// other than Id are read, every other key (Id too) is ignored. A text column takes a text as it is,
// an integer as its decimal text, a boolean as "1"/"0" and a real in SQLite's own text form; an
// integer column takes a text, an integer or a real as it came (the table converts on storing)
// and a boolean as 1/0. Null, a list, a map and an integer beyond the 64-bit signed range have no
// stored form: std::invalid_argument, naming the column but never the value. The result's Id is 0.
ProfileUpdate profile_update_from_json(const nlohmann::ordered_json& body);

// The API's JSON of a profile, in the web API's output form (helpers/json_output.h): the 14
// columns in table order, Id first. Every answer and live message that carries a profile uses it.
void append_profile_json(const Profile& profile, std::string& out);
std::string profile_json(const Profile& profile);
// A list of them in the same form: "[" then the profiles joined by ", " then "]".
std::string profiles_json(const std::vector<Profile>& profiles);
// The same object as a JSON value, for answers that embed it in a larger one.
nlohmann::ordered_json to_json(const Profile& profile);

}  // namespace kiosdeck::database
