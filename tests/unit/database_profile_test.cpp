// The typed profile against a real database file: a request body's values reach the table exactly
// as the untyped row path stores them, the API's JSON keeps its field order and form, and a
// partial update changes only what it gives.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/profile.h"
#include "database/profile_model.h"
#include "database/profile_table.h"
#include "database/stack_profile_update.h"
#include "database_fixture.h"
#include "helpers/json_output.h"

namespace kiosdeck::database {
namespace {

using testing::DatabaseTest;
using Json = nlohmann::ordered_json;

// Every test starts from the three installed default profiles.
class TypedProfileTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ProfileModel::install();
  }
  // One profile_json line per row, in all() order. It works as a snapshot for checking that an
  // update changed nothing anywhere.
  static std::string table() {
    std::string out;
    for (const auto& profile : ProfileModel::all()) out += profile_json(profile) + "\n";
    return out;
  }
};

// Values of every kind a page or a script may send, odd ones included.
const std::vector<std::string> BODY_VALUES = {
    R"("Toko")",  R"("1500")", R"("-7")",   R"(" 12 ")", R"("1.5")", R"("1e3")",   R"("abc")",  R"("")",
    R"("\u00e9\ud83d\ude00")", "7",         "-3",        "0",        "1.5",        "2.0",       "1e20",
    "0.1",        "-0.0",       "123456789012345678.0", "true",  "false", "628123", "9223372036854775807",
};

// For each column and value, one row is inserted through the untyped Row path and one through a
// Profile built by apply(profile_update_from_json(...)). Both are read back, and their JSON must
// match once the differing Ids are zeroed.
TEST_F(TypedProfileTest, EveryBodyValueIsStoredAsTheUntypedRowStoresIt) {
  for (const auto column : PROFILE_COLUMNS) {
    for (const auto& value : BODY_VALUES) {
      const std::string body = "{\"" + std::string(column) + "\": " + value + "}";
      SCOPED_TRACE(body);
      Row row = Json::parse(body);
      const std::int64_t untyped = ProfileModel::insert(row);

      Profile fresh;
      apply(fresh, profile_update_from_json(Json::parse(body)));
      const std::int64_t typed = ProfileModel::insert(fresh);

      Profile expected = *ProfileModel::find(untyped);
      Profile stored = *ProfileModel::find(typed);
      // The two inserts get different keys. Zeroing them leaves only the column values to compare.
      expected.Id = stored.Id = 0;
      EXPECT_EQ(profile_json(stored), profile_json(expected));

      // The same value as an edit of an existing row.
      Row edit = Json::parse(body);
      edit["Id"] = 1;
      ProfileModel::update(edit);
      ProfileUpdate update = profile_update_from_json(Json::parse(body));
      update.Id = 2;
      ProfileModel::update(update);
      Profile first = *ProfileModel::find(1);
      Profile second = *ProfileModel::find(2);
      first.Id = second.Id = 0;
      // Copying Name and Type from row 1 removes the only difference between the two default rows
      // before they are compared.
      second.Name = first.Name, second.Type = first.Type;  // the default rows differ there
      if (column != "Name" && column != "Type") EXPECT_EQ(profile_json(second), profile_json(first));
    }
  }
}

// Null, an array, an object and 18446744073709551615 (above the int64 maximum) have no stored
// form. The error must name the column, but must not echo the value: "rahasia" may not appear.
TEST_F(TypedProfileTest, ValuesWithoutAStoredFormAreRefusedWithoutTheValueAndOtherKeysIgnored) {
  for (const auto column : PROFILE_COLUMNS) {
    for (const std::string value : {"null", "[1]", R"({"a": "rahasia"})", "18446744073709551615"}) {
      const std::string body = "{\"Name\": \"a\", \"" + std::string(column) + "\": " + value + "}";
      SCOPED_TRACE(body);
      try {
        profile_update_from_json(Json::parse(body));
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find(column), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find("rahasia"), std::string::npos) << error.what();
      }
    }
  }
  // An Id in the body is ignored and update.Id stays 0. Unknown keys are ignored too, even with
  // values that would be refused for a column.
  const ProfileUpdate update =
      profile_update_from_json(Json::parse(R"({"Id": 9, "Extra": null, "_RawPassword": [1], "Saldo": 5})"));
  EXPECT_EQ(update.Id, 0) << "the body never names the row";
  ASSERT_TRUE(update.Saldo);
  EXPECT_EQ(*update.Saldo, Cell(std::int64_t{5}));
  EXPECT_FALSE(update.Name);
  // A body that is not a JSON object is refused whatever it holds.
  for (const std::string body : {"[]", "null", "\"Name\"", "3"}) EXPECT_THROW(profile_update_from_json(Json::parse(body)), std::invalid_argument);
}

// The output uses ": " and ", " separators, the table's column order, and integers without quotes.
TEST_F(TypedProfileTest, TheApiJsonHasTheTableOrderAndTheOutputFormOfEveryOtherAnswer) {
  EXPECT_EQ(profile_json(*ProfileModel::find(1)),
            R"({"Id": 1, "Name": "Profile #1", "Type": "shopee", "Username": "", "Password": "", "Loggenin": 0, )"
            R"("StoreName": "", "Saldo": 0, "NotifOrderPending": 0, "NotifChat": 0, "NotifComment": 0, "IsActive": 1, )"
            R"("LastUpdate": 0, "LastCheck": 0})");

  // Kinds that are hard to write: escapes and non-ASCII text, a negative integer in a text column,
  // the float 7.0, and LastCheck as text.
  Profile odd;
  odd.Id = 42;
  odd.Name = "Toko \xC3\x89lok \"\\\n";
  odd.StoreName = std::int64_t{-2};
  odd.Saldo = 1.5;
  odd.NotifChat = 7.0;
  odd.LastCheck = std::string("20210914083005");
  odd.Password = "\xFF";  // not UTF-8: written as U+FFFD, as by the tree writer
  const std::string text = profile_json(odd);
  EXPECT_EQ(text, helpers::json_dumps(to_json(odd)));
  EXPECT_NE(text.find(R"("Name": "Toko \u00c9lok \"\\\n")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("StoreName": -2, "Saldo": 1.5, "NotifOrderPending": 0, "NotifChat": 7.0)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("LastCheck": "20210914083005"})"), std::string::npos) << text;

  // Read back from the table, every row writes as the untyped row did.
  Row row = Json::parse(R"({"Name": "\u4e2d", "Saldo": "abc", "NotifChat": 2.5, "LastCheck": "20210914083005"})");
  const auto id = ProfileModel::insert(row);
  EXPECT_EQ(profile_json(*ProfileModel::find(id)), helpers::json_dumps(*ProfileModel::get_by_id(id)));
  std::vector<Profile> all = ProfileModel::all();
  ASSERT_EQ(all.size(), 4U);
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(profile_json(all[i]), helpers::json_dumps(ProfileModel::gets()[i]));
  EXPECT_EQ(profiles_json(all), helpers::json_dumps(Json(ProfileModel::gets())));
  // An empty list writes as "[]".
  EXPECT_EQ(profiles_json({}), "[]");
}

// Text "1500" in the INTEGER column Saldo is stored as 1500. The integer -1 in the TEXT column
// StoreName is stored as "-1". Type and row 2 stay as they were.
TEST_F(TypedProfileTest, APartialUpdateChangesOnlyItsColumnsOfItsRow) {
  const std::string before_two = profile_json(*ProfileModel::find(2));
  ProfileUpdate update;
  update.Id = 1;
  update.Name = "Baru";
  update.Saldo = std::string("1500");
  update.StoreName = std::int64_t{-1};
  update.LastCheck = std::string("20210914083005");
  ProfileModel::update(update);
  const Profile one = *ProfileModel::find(1);
  EXPECT_EQ(one.Name, "Baru");
  EXPECT_EQ(one.Type, "shopee");
  EXPECT_EQ(one.Saldo, Cell(std::int64_t{1500}));
  EXPECT_EQ(one.StoreName, Cell(std::string("-1"))) << "a TEXT column stores the code as text";
  EXPECT_EQ(one.LastCheck, Cell(std::int64_t{20210914083005}));
  EXPECT_EQ(profile_json(*ProfileModel::find(2)), before_two);

  const std::string before = table();
  // Key 99 matches no row, and an update with only an Id sets nothing. The table snapshot must be
  // unchanged after both.
  update.Id = 99;
  ProfileModel::update(update);
  ProfileUpdate nothing;
  nothing.Id = 1;
  EXPECT_TRUE(nothing.empty());
  ProfileModel::update(nothing);
  EXPECT_EQ(table(), before);

  // The same update through the pending batch.
  update.Id = 2;
  // The empty update still counts in pending(), so 2 entries are queued. push_update() writes them
  // and empties the batch, and row 2 then equals row 1 except for its Id and its own Type.
  StackProfileUpdate::update(update);
  StackProfileUpdate::update(nothing);
  EXPECT_EQ(StackProfileUpdate::pending(), 2U);
  StackProfileUpdate::push_update();
  EXPECT_EQ(StackProfileUpdate::pending(), 0U);
  Profile two = *ProfileModel::find(2);
  Profile expected = one;
  expected.Id = 2;
  expected.Type = "bukalapak";
  EXPECT_EQ(profile_json(two), profile_json(expected));
}

// update_of() must copy the Id and every column into its own field. apply() must carry them back,
// so copy writes the same JSON as profile.
TEST(ProfileUpdateOf, EveryColumnGoesToItsOwnFieldAndBack) {
  // A different value in every column, so that two columns swapped show.
  const Profile profile = {.Id = 7, .Name = "n", .Type = "t", .Username = "u", .Password = "p",
                           .Loggenin = std::int64_t{1}, .StoreName = std::string("s"), .Saldo = 2.5,
                           .NotifOrderPending = std::int64_t{3}, .NotifChat = std::int64_t{4},
                           .NotifComment = std::int64_t{5}, .IsActive = std::int64_t{6}, .LastUpdate = std::int64_t{8},
                           .LastCheck = std::string("20210914083005")};
  const ProfileUpdate update = update_of(profile);
  EXPECT_EQ(update.Id, 7);
  EXPECT_EQ(update.NotifChat, Cell(std::int64_t{4}));
  EXPECT_EQ(update.NotifComment, Cell(std::int64_t{5}));
  Profile copy;
  copy.Id = 7;
  apply(copy, update);
  EXPECT_EQ(profile_json(copy), R"({"Id": 7, "Name": "n", "Type": "t", "Username": "u", "Password": "p", "Loggenin": 1, )"
                                R"("StoreName": "s", "Saldo": 2.5, "NotifOrderPending": 3, "NotifChat": 4, "NotifComment": 5, )"
                                R"("IsActive": 6, "LastUpdate": 8, "LastCheck": "20210914083005"})");
  Profile untouched = profile;
  // An update holding only Id 99 changes no field, and it does not change Id either.
  apply(untouched, ProfileUpdate{.Id = 99});
  EXPECT_EQ(profile_json(untouched), profile_json(profile)) << "an empty update changes nothing, Id included";
}

// Only all-digit texts that fit an int64 are keys, leading zeros included. One above INT64_MAX, a
// sign, a space, a comma or a letter gives nullopt.
TEST(ProfileKey, OnlyDigitTextsThatFitNameARow) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"2", 2},         {"002", 2},       {"9223372036854775807", INT64_MAX}, {"9223372036854775808", std::nullopt},
      {"", std::nullopt}, {"1,2", std::nullopt}, {"-1", std::nullopt},          {"+1", std::nullopt},
      {" 1", std::nullopt}, {"1a", std::nullopt},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(profile_key(text), key) << text;
}

// cell_integer accepts whole doubles (3.0 gives 3) and integer texts ("-12"), but not 3.5, "1.0"
// or "". cell_text keeps the decimal point of a double: 7.0 gives "7.0".
TEST(ProfileCell, IntegerAndTextViews) {
  EXPECT_EQ(cell_integer(Cell(std::int64_t{-2})), -2);
  EXPECT_EQ(cell_integer(Cell(3.0)), 3);
  EXPECT_EQ(cell_integer(Cell(3.5)), std::nullopt);
  EXPECT_EQ(cell_integer(Cell(std::string("-12"))), -12);
  EXPECT_EQ(cell_integer(Cell(std::string("1.0"))), std::nullopt);
  EXPECT_EQ(cell_integer(Cell(std::string(""))), std::nullopt);
  EXPECT_EQ(cell_text(Cell(std::int64_t{5})), "5");
  EXPECT_EQ(cell_text(Cell(7.0)), "7.0");
  EXPECT_EQ(cell_text(Cell(std::string("x"))), "x");
}

}  // namespace
}  // namespace kiosdeck::database
