#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "database/cursor.h"
#include "database/profile.h"
#include "database/row.h"

namespace kiosdeck::database {

// Raised by every update that is given no Id (nothing is written or queued).
inline constexpr std::string_view MISSING_ID_MESSAGE = "Untuk melakukan update kolom 'Id' harus diisi";

// The row of an update: removes in place every key but Id and the 13 columns (Id keeps its
// place). Throws std::invalid_argument with MISSING_ID_MESSAGE when `row` holds no Id.
Row& filter_update_row(Row& row);

// Comparison of ProfileModel::delete_. Chosen by our code, never read from a request.
enum class Compare { equal, not_equal, less, less_equal, greater, greater_equal, like };

// What an insert does with a row that a constraint (such as NOT NULL) refuses.
enum class OnConflict { abort, ignore };

// The Profiles table. Static operations only; each opens its own scope unless it takes a cursor.
// Rows are objects whose keys are column names in table order (Id first). The row forms serve this
// module and its tests; code outside it reads and writes profiles through the typed operations.
class ProfileModel {
 public:
  ProfileModel() = delete;

  // The 13 columns other than Id with the values a new row takes; its keys are the column filter.
  static const Row& _default_row();
  // The three profiles created with the table: "shopee", "bukalapak", "tokopedia" (keys 1, 2, 3).
  static const std::vector<Row>& _default_data();

  static bool is_table_exists();
  // Creates the table if absent and, when `set_default`, inserts the three default profiles, all
  // in one transaction. On an existing table the defaults are added again, so call it only when
  // is_table_exists() is false.
  static bool install(bool set_default = true);
  // Adds the indexes a table made by an earlier version may lack; does nothing when they exist.
  static void install_indexes();

  // Removes in place every key that is not one of the 13 columns (Id too); returns `row`.
  // Throws std::invalid_argument when `row` is not a map.
  static Row& validate_row_column(Row& row);

  // All rows in ascending Id order.
  static std::vector<Row> gets();
  // The row whose Id equals `key`. A text of digits matches the integer key; any other text
  // (with a comma, empty) matches nothing.
  static std::optional<Row> get_by_id(const Value& key);

  // Filters `row` in place, fills the missing columns from the default row and inserts it; the
  // database assigns the key (an Id in `row` is ignored). Returns the new key.
  static std::int64_t insert(Row& row);
  // Sets the columns present in `row` on the row whose Id equals row["Id"]; `row` is filtered in
  // place (Id kept). No matching row: nothing changes, no error. No Id: std::invalid_argument
  // with MISSING_ID_MESSAGE. A row holding only Id changes nothing.
  static void update(Row& row);

  // Deletes the rows whose `column` (Id or one of the 13) compares so with `value`.
  // Throws std::invalid_argument for any other column name.
  static void delete_(std::string_view column, const Value& value, Compare op = Compare::equal);
  static void delete_by_id(const Value& key);
  // One statement deleting every row whose Id equals one of `keys` (each bound on its own);
  // keys matching nothing are harmless. Returns the number of rows deleted.
  static std::int64_t delete_by_ids(const std::vector<Value>& keys);

  // -1: every row active; 0: none; N: only the N rows with the lowest keys (another negative N
  // is an SQL LIMIT without bound: every row).
  static void set_profile_active(std::int64_t count = 0);

  // For callers that insert inside a scope of their own (the spreadsheet import): the default row
  // overlaid with the columns of `row` (other keys ignored), in table order...
  static Row full_row(const Row& row);
  // ...and its insert through `cursor`. Returns the new key, or nothing when OnConflict::ignore
  // skipped the row.
  static std::optional<std::int64_t> insert_row(Cursor& cursor, const Row& full, OnConflict conflict = OnConflict::abort);

  // Typed operations. Each opens its own scope unless it takes a cursor.

  // The three default profiles ("shopee", "bukalapak", "tokopedia"), Id 0.
  static const std::vector<Profile>& default_profiles();

  // Every profile in ascending Id order.
  static std::vector<Profile> all();
  static std::vector<Profile> all(Cursor& cursor);
  static std::optional<Profile> find(std::int64_t id);
  static std::optional<Profile> find(Cursor& cursor, std::int64_t id);
  // The profile a key text names (profile_key): "2" and "002" find 2; "", "1,2" or "x" find none.
  static std::optional<Profile> find(std::string_view key);
  // The `count` active profiles checked least recently, never-checked ones (LastCheck 0) first.
  static std::vector<Profile> least_recently_checked(std::size_t count);

  // Inserts the 13 columns of `profile` (its Id is ignored; the database assigns the key) and
  // returns the new key.
  static std::int64_t insert(const Profile& profile);
  // The same through `cursor`; nothing when OnConflict::ignore skipped the row.
  static std::optional<std::int64_t> insert(Cursor& cursor, const Profile& profile, OnConflict conflict = OnConflict::abort);
  // Sets the given columns on the row update.Id; no such row: nothing changes, no error. An update
  // that gives no column writes nothing.
  static void update(const ProfileUpdate& update);
};

}  // namespace kiosdeck::database
