/*
 * Tests ProfileModel against a fresh database file per test, set up by DatabaseTest. Results are
 * checked through ProfileModel's own reads and through OtherProgram, a separate sqlite3
 * connection, so the schema and the stored value types are seen as SQLite itself holds them.
 * ProfileModelTest starts with no table; InstalledProfiles starts after install() has written the
 * three default profiles with keys 1 to 3. Each test gets its own file, so keys and row counts
 * never carry over from one test to the next.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/connection.h"
#include "database/error.h"
#include "database/profile_model.h"
#include "database/profile_table.h"
#include "database_fixture.h"

namespace kiosdeck::database {
namespace {

using testing::DatabaseTest;
using testing::OtherProgram;

const char* const ALL_COLUMNS[] = {"Id",        "Name",  "Type",              "Username",  "Password",     "Loggenin",   "StoreName",
                                   "Saldo",     "NotifOrderPending", "NotifChat", "NotifComment", "IsActive", "LastUpdate", "LastCheck"};

// Collects the keys in the row's own iteration order, so comparing the result with ALL_COLUMNS
// checks the column order as well as the set.
std::vector<std::string> keys_of(const Row& row) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : row.items()) keys.push_back(key);
  return keys;
}

// Reads each row's Id as an integer, in the order gets() returned the rows, so a test can check
// both which rows remain and their order.
std::vector<std::int64_t> ids_of(const std::vector<Row>& rows) {
  std::vector<std::int64_t> ids;
  for (const auto& row : rows) ids.push_back(row.at("Id").get<std::int64_t>());
  return ids;
}

// No install in SetUp, for the tests that need a file without the table or that pass their own
// argument to install().
class ProfileModelTest : public DatabaseTest {};

class InstalledProfiles : public DatabaseTest {
 protected:
  // The base SetUp must run first, because it points the module at this test's file and install()
  // writes there.
  void SetUp() override {
    DatabaseTest::SetUp();
    ProfileModel::install();
  }
};

// The file change counter rising by exactly 1 shows that the table and all three rows were
// committed in a single write transaction. The defaults get keys 1, 2 and 3, named "Profile #1" to
// "#3" and typed shopee, bukalapak and tokopedia in that order.
TEST_F(ProfileModelTest, InstallCreatesTheTableWithTheThreeDefaultProfilesInOneTransaction) {
  EXPECT_FALSE(ProfileModel::is_table_exists());
  const auto before = testing::file_change_counter(file_);
  EXPECT_TRUE(ProfileModel::install());
  EXPECT_EQ(testing::file_change_counter(file_), before + 1);
  EXPECT_TRUE(ProfileModel::is_table_exists());

  const auto rows = ProfileModel::gets();
  ASSERT_EQ(rows.size(), 3u);
  const char* const types[] = {"shopee", "bukalapak", "tokopedia"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys_of(rows[i]), std::vector<std::string>(std::begin(ALL_COLUMNS), std::end(ALL_COLUMNS)));
    Row expected = ProfileModel::_default_row();
    expected["Name"] = "Profile #" + std::to_string(i + 1);
    expected["Type"] = types[i];
    // A copy, so that erasing Id leaves rows untouched. What remains must equal the default row
    // with only Name and Type changed.
    Row stored = rows[i];
    EXPECT_EQ(stored["Id"], i + 1);
    stored.erase("Id");
    EXPECT_EQ(stored, expected);
    // The expected row comes from _default_row(), so this holds the default itself to IsActive 1.
    EXPECT_EQ(stored["IsActive"], 1);
  }
}

TEST_F(ProfileModelTest, TableHasExactlyTheDeclaredColumns) {
  ProfileModel::install(false);
  OtherProgram other(file_);
  std::string declared;
  // Each column adds "type,notnull,pk;", for example Id gives "INTEGER,1,1;". A name missing from
  // the table adds only ";", because text() returns "" when there is no row.
  for (const char* column : ALL_COLUMNS)
    declared += other.text("SELECT type || ',' || \"notnull\" || ',' || pk FROM pragma_table_info('Profiles') WHERE name = '" +
                           std::string(column) + "'") + ";";
  EXPECT_EQ(declared,
            "INTEGER,1,1;TEXT,1,0;TEXT,1,0;TEXT,1,0;TEXT,1,0;INTEGER,1,0;TEXT,1,0;INTEGER,1,0;INTEGER,1,0;"
            "INTEGER,1,0;INTEGER,1,0;INTEGER,1,0;INTEGER,1,0;INTEGER,1,0;");
  // The per-name check cannot see extra columns; this count of 14 catches them.
  EXPECT_EQ(other.number("SELECT count(*) FROM pragma_table_info('Profiles')"), 14);
  // AUTOINCREMENT in the stored CREATE text is what keeps SQLite from reusing the keys of deleted
  // rows, as KeysOfDeletedRowsAreNeverGivenOutAgain checks.
  EXPECT_NE(other.text("SELECT sql FROM sqlite_master WHERE name = 'Profiles'").find("AUTOINCREMENT"), std::string::npos);
}

// install(false) creates the table without default rows. Calling it again on an existing table
// must keep the row already stored.
TEST_F(ProfileModelTest, InstallWithoutDefaultsAndAgainKeepsTheTable) {
  ProfileModel::install(false);
  EXPECT_TRUE(ProfileModel::is_table_exists());
  EXPECT_TRUE(ProfileModel::gets().empty());
  Row row = {{"Name", "kept"}};
  ProfileModel::insert(row);
  ProfileModel::install(false);
  ASSERT_EQ(ProfileModel::gets().size(), 1u);
  EXPECT_EQ(ProfileModel::gets()[0]["Name"], "kept");
}

// The given Id 99 is dropped and the key follows the three defaults, so it is 4. _RawPassword is
// not a column and is removed as well.
TEST_F(InstalledProfiles, InsertTakesAFreshKeyDefaultsAndOnlyColumns) {
  Row row = {{"Id", 99}, {"Name", "Toko Baru"}, {"_RawPassword", "secret"}, {"Saldo", 10}};
  const auto key = ProfileModel::insert(row);
  EXPECT_EQ(key, 4);
  // The caller's map is filtered in place.
  EXPECT_EQ(row, (Row{{"Name", "Toko Baru"}, {"Saldo", 10}}));

  const auto stored = ProfileModel::get_by_id(key);
  ASSERT_TRUE(stored.has_value());
  Row expected = {{"Id", 4}};
  expected.update(ProfileModel::_default_row());
  expected["Name"] = "Toko Baru";
  expected["Saldo"] = 10;
  EXPECT_EQ(*stored, expected);
  // No row took the key 99, so the Id from the map was never written.
  EXPECT_FALSE(ProfileModel::get_by_id(99).has_value());
}

// After row 3 is deleted the next key is 4, not 3. After every row is deleted it is 5: the highest
// key ever given out still counts.
TEST_F(InstalledProfiles, KeysOfDeletedRowsAreNeverGivenOutAgain) {
  ProfileModel::delete_by_id(3);
  Row row = {{"Name", "after delete"}};
  EXPECT_EQ(ProfileModel::insert(row), 4);

  // Every key is positive, so "greater than 0" matches all rows.
  ProfileModel::delete_(PROFILE_ID, 0, Compare::greater);  // every row
  EXPECT_TRUE(ProfileModel::gets().empty());
  EXPECT_EQ(ProfileModel::insert(row), 5);
  EXPECT_FALSE(ProfileModel::get_by_id(4).has_value());
}

// Row 3 is deleted first, so both 3 and "3" must find nothing. 2.0 matches as the integer 2.
// "1,2", "" and "2 OR 1=1" are not all digits and find no row at all, rather than several.
TEST_F(InstalledProfiles, GetByIdMatchesTextsOfDigitsOnly) {
  struct Case {
    Value key;
    std::optional<std::int64_t> found;
  };
  ProfileModel::delete_by_id(3);
  const Case cases[] = {
      {2, 2}, {"2", 2}, {2.0, 2}, {"1,2", std::nullopt}, {"", std::nullopt}, {3, std::nullopt}, {"3", std::nullopt}, {"2 OR 1=1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.dump());
    const auto row = ProfileModel::get_by_id(c.key);
    ASSERT_EQ(row.has_value(), c.found.has_value());
    if (row) {
      EXPECT_EQ(row->at("Id"), *c.found);
    }
  }
}

TEST_F(InstalledProfiles, UpdateSetsOnlyTheColumnsGiven) {
  // LoginKey is not a column. It is removed from the caller's map while Id stays, as the check on
  // the next line shows.
  Row row = {{"Name", "Renamed"}, {"Id", 2}, {"LoginKey", "x"}};
  ProfileModel::update(row);
  EXPECT_EQ(row, (Row{{"Name", "Renamed"}, {"Id", 2}}));

  Row expected = {{"Id", 2}};
  // _default_data()[1] is the second default row, the one stored under key 2.
  expected.update(ProfileModel::_default_data()[1]);
  expected["Name"] = "Renamed";
  EXPECT_EQ(*ProfileModel::get_by_id(2), expected);

  // A key that matches nothing, and a row with nothing to set: no change, no error.
  const auto before = ProfileModel::gets();
  // Four cases, in order: a key with no row, a key that is not all digits, only an Id, and an Id
  // with only a non-column.
  for (Row quiet : {Row{{"Id", 42}, {"Name", "nobody"}}, Row{{"Id", "1,2"}, {"Name", "nobody"}}, Row{{"Id", 1}}, Row{{"Id", 1}, {"Other", 5}}}) {
    SCOPED_TRACE(quiet.dump());
    EXPECT_NO_THROW(ProfileModel::update(quiet));
  }
  EXPECT_EQ(ProfileModel::gets(), before);
}

TEST_F(InstalledProfiles, UpdateWithoutIdOrWithNullIsRefused) {
  const auto before = ProfileModel::gets();
  Row no_id = {{"Name", "x"}};
  try {
    ProfileModel::update(no_id);
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& error) {
    // The message is compared as it stands.
    EXPECT_STREQ(error.what(), "Untuk melakukan update kolom 'Id' harus diisi");
  }
  // A null in a NOT NULL column comes back as a constraint DatabaseError carrying SQLite's own
  // message. The final comparison shows that no refused statement left a partial write.
  Row null_value = {{"Id", 1}, {"Name", nullptr}};
  try {
    ProfileModel::update(null_value);
    ADD_FAILURE() << "no error";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.is_constraint());
    EXPECT_STREQ(error.what(), "NOT NULL constraint failed: Profiles.Name");
  }
  Row null_insert = {{"Username", nullptr}};
  EXPECT_THROW(ProfileModel::insert(null_insert), DatabaseError);
  EXPECT_EQ(ProfileModel::gets(), before);
}

// stored_type is SQLite's typeof as seen by the other connection. In INTEGER columns "1500"
// becomes 1500 and 2.0 becomes 2, while 2.5 stays real and "abc" stays text. In TEXT columns
// numbers become text, so 628123456 becomes "628123456". The key is passed as the text "1".
TEST_F(InstalledProfiles, TypeAffinityConvertsAsTheTableDeclares) {
  struct Case {
    const char* column;
    Value written;
    const char* stored_type;
    Value read_back;
  };
  const Case cases[] = {
      {"LastCheck", "20210914083005", "integer", 20210914083005},
      {"Saldo", "1500", "integer", 1500},
      {"Saldo", 2.0, "integer", 2},
      {"Saldo", 2.5, "real", 2.5},
      {"Saldo", "-2", "integer", -2},
      {"Saldo", "abc", "text", "abc"},
      {"IsActive", true, "integer", 1},
      {"Username", 628123456, "text", "628123456"},
      {"Username", 1.5, "text", "1.5"},
      {"StoreName", -1, "text", "-1"},
  };
  OtherProgram other(file_);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.written.dump());
    Row row = {{"Id", "1"}, {c.column, c.written}};
    ProfileModel::update(row);
    const auto stored = ProfileModel::get_by_id(1);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->at(c.column).dump(), c.read_back.dump());
    EXPECT_EQ(other.text(std::string("SELECT typeof(") + c.column + ") FROM Profiles WHERE Id = 1"), c.stored_type);
  }
}

// Row 1 is deleted and a fourth row added, so the rows are 2, 3 and 4. A count turns on that many
// of the lowest keys and turns off the rest. -1 and any count above the row total turn on every
// row. The cases run in sequence on one table, so each must also clear what the previous case set.
TEST_F(InstalledProfiles, SetProfileActiveByCount) {
  struct Case {
    std::int64_t count;
    std::vector<int> active;
  };
  const Case cases[] = {{2, {1, 1, 0}}, {-1, {1, 1, 1}}, {0, {0, 0, 0}}, {1, {1, 0, 0}}, {5, {1, 1, 1}}};
  ProfileModel::delete_by_id(1);  // the lowest keys are counted, whatever they are
  Row row = {{"Name", "fourth"}};
  ProfileModel::insert(row);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    ProfileModel::set_profile_active(c.count);
    std::vector<int> active;
    for (const auto& profile : ProfileModel::gets()) active.push_back(profile["IsActive"].get<int>());
    EXPECT_EQ(active, c.active);
  }
}

// A column text that is not a table column is refused with invalid_argument before anything is
// deleted, so all three rows are still there.
TEST_F(InstalledProfiles, DeleteTakesOnlyTableColumns) {
  EXPECT_THROW(ProfileModel::delete_("Name = Name OR 1", 1), std::invalid_argument);
  EXPECT_THROW(ProfileModel::delete_("LoginKey", 1), std::invalid_argument);
  EXPECT_EQ(ProfileModel::gets().size(), 3u);

  ProfileModel::delete_("Type", "bukalapak");
  EXPECT_EQ(ids_of(ProfileModel::gets()), (std::vector<std::int64_t>{1, 3}));
  // LIKE with "Profile #%" matches the two remaining default names.
  ProfileModel::delete_("Name", "Profile #%", Compare::like);
  EXPECT_TRUE(ProfileModel::gets().empty());
}

TEST_F(InstalledProfiles, DeleteByIdsRemovesEveryListedKeyInOneStatement) {
  // "" and "77" match no row, so 2 rows go. An empty list deletes nothing and returns 0.
  EXPECT_EQ(ProfileModel::delete_by_ids({"3", "", "1", "77"}), 2);
  EXPECT_EQ(ids_of(ProfileModel::gets()), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(ProfileModel::delete_by_ids({}), 0);
}

// The cursor's transaction belongs to the test. With OnConflict::ignore, a refused row (here a
// null Name) gives nullopt and the transaction goes on. The Id 50 passed in is not used: the first
// key is 4.
TEST_F(InstalledProfiles, InsertRowInACallersScopeCanSkipRefusedRows) {
  const auto keys = with_connection([](Cursor& cursor) {
    cursor.execute("BEGIN");
    std::vector<std::optional<std::int64_t>> out;
    out.push_back(ProfileModel::insert_row(cursor, ProfileModel::full_row({{"Name", "a"}, {"Id", 50}}), OnConflict::ignore));
    out.push_back(ProfileModel::insert_row(cursor, ProfileModel::full_row({{"Name", nullptr}}), OnConflict::ignore));
    out.push_back(ProfileModel::insert_row(cursor, ProfileModel::full_row({{"Name", "b"}}), OnConflict::ignore));
    cursor.execute("COMMIT");
    return out;
  });
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], 4);
  EXPECT_EQ(keys[1], std::nullopt);
  ASSERT_TRUE(keys[2].has_value());
  EXPECT_GT(*keys[2], 4);
  const auto rows = ProfileModel::gets();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3]["Name"], "a");
  EXPECT_EQ(rows[4]["Name"], "b");
  EXPECT_EQ(rows[4]["Id"], *keys[2]);
}

}  // namespace
}  // namespace kiosdeck::database
