// The work behind /api/profiles on real database files: what is stored, what is answered, and
// that a refused request stores nothing and queues no live message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "configs/constants.h"
#include "database/profile_model.h"
#include "encryption/cipher.h"
#include "support/temp_dir.h"
#include "support/typed_profile.h"
#include "unit/database_fixture.h"
#include "services/profile_service.h"
#include "webhandlers/commons/outcome_answer.h"
#include "webhandlers/webapi/profile_body.h"
#include "webhandlers/websocket/ws_broadcaster.h"

namespace kiosdeck::webhandlers {
namespace {

using database::ProfileModel;
using json = nlohmann::ordered_json;
using Value = json;
using kiosdeck::testing::stored_profile;

// Fixture on the database of `DatabaseTest`. The tests rely on it holding profiles 1 to 3: a new
// row gets key 4, and removing 1 and 3 leaves only 2. Each test calls the profile service directly
// and checks three things: the JSON it answers, the stored table, and how many live messages were
// queued.
class ProfilesActionsTest : public database::testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ProfileModel::install();
    // Session files of this test only: never the user's own application-data folder.
    configs::Constants constants = configs::build_constants();
    constants.SESSIONS_PATH = folder_.path() / "Sessions";
    configs::set_constants(constants);
    std::filesystem::create_directories(constants.SESSIONS_PATH);
    // Empties the live queue of anything queued during setup, so every `drain()` count in a test
    // starts from zero.
    drain();
  }
  // Builds the path through the current constants, so it follows the `SESSIONS_PATH` set in
  // `SetUp`.
  static std::filesystem::path session(const std::string& key) { return configs::constants().profile_cookie_file(key); }
  // Messages queued since the last drain (no page is connected, so draining just empties it).
  static std::size_t drain() {
    // The loop adds up what each `send_broadcast_queue` call returns until `queued_count()`
    // reaches zero, so the total is the number of messages queued since the last drain.
    std::size_t total = 0;
    while (WSBroadcaster::queued_count() > 0) total += WSBroadcaster::send_broadcast_queue();
    return total;
  }
  // The whole stored table as one JSON string. Comparing it before and after a call proves the
  // call stored nothing.
  static std::string table() { return json(kiosdeck::testing::stored_profiles()).dump(); }

  // The profile service as the handler calls it, the body parsed as the handler parses it.
  static Value api_form(const std::optional<database::Profile>& profile) {
    // An absent profile becomes JSON null, which is how the tests see "no such row".
    return profile ? database::to_json(*profile) : Value(nullptr);
  }
  // The body goes through `read_profile_change` first, so a body it refuses throws before the
  // service runs. This is why refused bodies are checked with `EXPECT_ANY_THROW`.
  Value create_profile(std::string_view body) const { return api_form(profiles_.create(read_profile_change(body))); }
  Value edit_profile(std::string_view key, std::string_view body) const {
    return api_form(profiles_.edit(key, read_profile_change(body)));
  }
  Value find_profile(std::string_view key) const { return api_form(profiles_.find(key)); }
  Value list_profiles() const {
    Value rows = Value::array();
    for (const auto& profile : profiles_.list()) rows.push_back(database::to_json(profile));
    return rows;
  }
  // A refusal from `remove` becomes the `failure_json` answer. On success the answer lists the
  // keys exactly as `remove` returned them.
  json delete_profiles(std::string_view segment) const {
    auto outcome = profiles_.remove(segment);
    if (!outcome) return failure_json(outcome.error());
    return {{"success", true}, {"deleted_ids", outcome.value()}};
  }
  static std::vector<std::string> split_keys(std::string_view segment) {
    return services::ProfileService::split_keys(segment);
  }

  // The service is built with a fresh proxy service and profile refresher for each test.
  services::ProfileService profiles_{std::make_shared<services::ProxyService>(),
                                     std::make_shared<const monitor::ProfileRefresher>()};
};

// The body's `Id` is ignored and each value takes its column's type. Keys that are not columns are
// dropped. `_RawPassword` is enciphered into `Password` as a 128-character text.
TEST_F(ProfilesActionsTest, CreateStoresTheColumnsAndAnswersTheRowReadBack) {
  const Value row = create_profile(
      R"({"Id": 99, "Name": "Toko A", "Type": "shopee", "Saldo": "1500", "LastCheck": "20210914083005",
          "Username": 628123, "Extra": "dropped", "_RawPassword": "rahasia"})");
  ASSERT_TRUE(row.is_object());
  EXPECT_EQ(row["Id"], 4) << "the database assigns the key, whatever the body says";
  EXPECT_EQ(row["Name"], "Toko A");
  EXPECT_EQ(row["Saldo"], 1500) << "integer affinity turns the text into a number";
  EXPECT_EQ(row["LastCheck"], 20210914083005LL);
  EXPECT_EQ(row["Username"], "628123") << "text affinity turns the number into a text";
  EXPECT_EQ(row["IsActive"], 1);
  EXPECT_EQ(row["NotifOrderPending"], 0);
  EXPECT_FALSE(row.contains("Extra"));
  EXPECT_FALSE(row.contains("_RawPassword"));
  const std::string password = row["Password"].get<std::string>();
  EXPECT_EQ(password.size(), 128U);
  EXPECT_EQ(encryption::decrypt(password), "rahasia");
  // The answer equals row 4 as read from the database, so create answers the stored row, not the
  // body.
  EXPECT_EQ(json(row).dump(), json(*stored_profile(4)).dump());
  // A successful create queues exactly one live message.
  EXPECT_EQ(drain(), 1U);
}

TEST_F(ProfilesActionsTest, RawPasswordThatIsNotGivenLeavesPasswordAsTheBodySaysOrAsStored) {
  // Each of these `_RawPassword` values counts as not given. On create the body's `Password`
  // ("kept") is stored. On edit the stored `Password` stays, while `Name` still changes.
  for (const std::string raw : {"\"\"", "false", "0", "0.0", "null", "[]", "{}"}) {
    SCOPED_TRACE(raw);
    const Value created = create_profile(R"({"Name": "n", "Password": "kept", "_RawPassword": )" + raw + "}");
    EXPECT_EQ(created["Password"], "kept");
    const std::string key = std::to_string(created["Id"].get<int>());
    const Value edited = edit_profile(key, R"({"Name": "m", "_RawPassword": )" + raw + "}");
    EXPECT_EQ(edited["Password"], "kept");
    EXPECT_EQ(edited["Name"], "m");
  }
}

TEST_F(ProfilesActionsTest, EditChangesTheRowOfThePathOnly) {
  const std::string before_six = json(*stored_profile(2)).dump();
  const Value edited = edit_profile("1", R"({"Id": 2, "Name": "Baru", "_RawPassword": "\u00e9t\u00e9"})");
  EXPECT_EQ(edited["Id"], 1);
  EXPECT_EQ(edited["Name"], "Baru");
  EXPECT_EQ(edited["Type"], "shopee") << "columns the body leaves out keep their value";
  EXPECT_EQ(encryption::decrypt(edited["Password"].get<std::string>()), "\xC3\xA9t\xC3\xA9");
  // Row 2 is byte-for-byte what it was before the edit of row 1.
  EXPECT_EQ(json(*stored_profile(2)).dump(), before_six);
  EXPECT_EQ(drain(), 1U);
}

TEST_F(ProfilesActionsTest, KeysThatNameNoRowChangeNothingAndAnswerNull) {
  // Removing row 3 makes the key "3" name no row.
  ProfileModel::delete_by_id(3);
  const std::string before = table();
  // Each key names no row: an empty key, a list (edit and find take a single key), the removed
  // row, and a key never used.
  for (const std::string key : {"", "1,2", "3", "999"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(edit_profile(key, R"({"Name": "x"})").is_null());
    EXPECT_TRUE(find_profile(key).is_null());
  }
  EXPECT_EQ(table(), before);
  // Each of the four edits queues one message even though no row changed; the finds queue none.
  EXPECT_EQ(drain(), 4U) << "UPDATED_PROFILE carries the null";
  EXPECT_EQ(find_profile("2")["Type"], "bukalapak");
  EXPECT_EQ(list_profiles().size(), 2U);
}

// A null has no stored form: it fails where a row is written, and nowhere else.
TEST_F(ProfilesActionsTest, ANullColumnFailsOnlyWhereARowIsWritten) {
  const std::string before = table();
  // An edit of a missing key answers null before the null `Name` is ever written, so it does not
  // throw.
  EXPECT_TRUE(edit_profile("999", R"({"Name": null, "Saldo": 5})").is_null());
  // Rows 1 and 4 exist to be written here, so the null `Name` throws for both. The table snapshot
  // shows neither the `Saldo` before it nor any new row was stored.
  EXPECT_ANY_THROW(edit_profile("1", R"({"Saldo": 5, "Name": null})"));
  EXPECT_ANY_THROW(create_profile(R"({"Saldo": 5, "Name": null})"));
  EXPECT_EQ(table(), before);
  EXPECT_EQ(drain(), 1U) << "only the edit of no row answers, with null";
}

TEST_F(ProfilesActionsTest, RefusedBodiesStoreNothingAndQueueNothing) {
  // Refused shapes include empty or broken JSON, any top level that is not an object, null or
  // nested column values, and a `Saldo` one above the signed 64-bit range. They also include these
  // non-ASCII `_RawPassword` texts and any `_RawPassword` that is not a string.
  const std::vector<std::string> bodies = {
      "", "not json", "[1, 2]", "\"Name\"", "null", "42", R"({"Name": "a",})",
      R"({"Name": null})", R"({"Name": "a", "IsActive": null})",
      R"({"Name": {"nested": 1}})", R"({"Name": [1]})", R"({"Saldo": 18446744073709551615})",
      R"({"Name": "a", "_RawPassword": "\u4e2d\u6587"})", R"({"Name": "a", "_RawPassword": "\ud83d\ude00"})",
      R"({"Name": "a", "_RawPassword": 12345})", R"({"Name": "a", "_RawPassword": true})",
      R"({"Name": "a", "_RawPassword": ["x"]})",
  };
  const std::string before = table();
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    EXPECT_ANY_THROW(create_profile(body));
    EXPECT_ANY_THROW(edit_profile("1", body));
  }
  EXPECT_EQ(table(), before);
  EXPECT_EQ(drain(), 0U);
  // Row 4 is still free after all the refused creates.
  EXPECT_EQ(create_profile(R"({"Name": "after"})")["Id"], 4) << "no key was used up by a refused insert";
}

TEST_F(ProfilesActionsTest, SplitKeysKeepsOrderAndEmptyPieces) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"3", {"3"}}, {"3,7", {"3", "7"}}, {"7,3,7", {"7", "3", "7"}}, {",", {"", ""}}, {"3,,7,", {"3", "", "7", ""}},
  };
  // Splitting is on every comma, keeping order, duplicates and empty pieces. For example "3,,7,"
  // gives four pieces, and "," gives two empty ones.
  for (const auto& [segment, keys] : cases) EXPECT_EQ(split_keys(segment), keys) << segment;
}

TEST_F(ProfilesActionsTest, DeleteRemovesEveryNamedRowItsSessionFileAndListsTheKeysAsGiven) {
  // Session files for profiles 1 and 2 exist. Profile 3's file path is a non-empty folder, and the
  // empty key has a file of its own.
  kiosdeck::testing::write_file(session("1"), "one");
  kiosdeck::testing::write_file(session("2"), "two");
  // A session file that cannot be removed (a non-empty folder in its place) is only logged.
  std::filesystem::create_directories(session("3") / "inside");
  kiosdeck::testing::write_file(session(""), "not a profile's file");

  // An empty segment is refused with a message and queues nothing.
  EXPECT_EQ(json(delete_profiles("")).dump(), R"({"success":false,"message":"Id are required!"})");
  EXPECT_EQ(drain(), 0U);

  // The answer lists every piece as given, including the empty piece and the unknown 99. The whole
  // delete queues a single message.
  EXPECT_EQ(json(delete_profiles("3,1,,99")).dump(), R"({"success":true,"deleted_ids":["3","1","","99"]})");
  EXPECT_EQ(drain(), 1U);
  ASSERT_EQ(list_profiles().size(), 1U);
  EXPECT_EQ(list_profiles()[0]["Id"], 2);
  // Row 3 was deleted, yet the next create still gets 4, not 3.
  EXPECT_EQ(create_profile("{}")["Id"], 4) << "keys of deleted rows are not given out again";
  EXPECT_FALSE(std::filesystem::exists(session("1")));
  EXPECT_TRUE(std::filesystem::exists(session("2"))) << "profile 2 was not deleted";
  // The folder in profile 3's place survives, and so does row 3's removal; the removal error is
  // only logged.
  EXPECT_TRUE(std::filesystem::exists(session("3") / "inside"));
  EXPECT_TRUE(std::filesystem::exists(session(""))) << "an empty piece names no profile's file";
}

}  // namespace
}  // namespace kiosdeck::webhandlers
