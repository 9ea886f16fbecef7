// /api/profiles on the real program: real sockets, a real database file, live messages read by
// WebSocket clients, session files on disk and the diagnostic log.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "encryption/cipher.h"
#include "support/api_program.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/web_client.h"
#include "unit/database_fixture.h"

using namespace kiosdeck::testing;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// The create test deciphers a new row's Password with this passphrase and expects the raw password
// back, so it has to be the one the program enciphers with.
constexpr const char* DEFAULT_PASSPHRASE = "Qz3mTn8vLp2WxR6cYd9sBf4hKj7gNa5e";

// Every row's keys in the order the list reply sends them; the test compares the sequence, so a
// reordered column fails just as a missing one does.
const std::vector<std::string> COLUMNS = {"Id",        "Name",  "Type",              "Username",  "Password",
                                          "Loggenin",  "StoreName", "Saldo",         "NotifOrderPending",
                                          "NotifChat", "NotifComment", "IsActive",   "LastUpdate", "LastCheck"};

// ApiProgram plus a snapshot of the whole profile table, used to prove that a request left the
// stored rows as they were.
class RunningProgram : public ApiProgram {
 public:
  // dump() gives compact text, so two snapshots are equal exactly when the rows, their values and
  // their key order all match.
  std::string table() { return call("GET", "/api/profiles").dump(); }
};

// A WebSocket client on the program's live channel; the constructor consumes the greeting, so
// next() yields only messages caused by later requests.
class LivePage {
 public:
  explicit LivePage(std::uint16_t port) {
    // 101 is the Switching Protocols status, the sign that the WebSocket handshake succeeded.
    EXPECT_EQ(client_.connect(port), 101);
    EXPECT_EQ(client_.read(), "connected");
  }
  // Tests read one message per expected broadcast, so an extra or a missing message shifts every
  // later comparison on that page.
  std::optional<std::string> next() { return client_.read(); }

 private:
  WsClient client_;
};

// Builds the exact text of a live message; data_text is spliced in raw, so it must be the reply
// body as sent, spacing included: live("X", "null") gives {"action": "X", "data": null}.
std::string live(const std::string& action, const std::string& data_text) {
  return R"({"action": ")" + action + R"(", "data": )" + data_text + "}";
}

TEST(ProfilesApi, ReadsListsAndAnswersEveryMethodOfTheRoute) {
  RunningProgram program;

  // The database fixture seeds three rows, Ids 1 to 3.
  const auto list = program.request("GET", "/api/profiles");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->header("Server"), "KiosDeck Local Server");
  EXPECT_EQ(list->header("Content-Type"), "application/json");
  const json rows = json::parse(list->body);
  ASSERT_EQ(rows.size(), 3U);
  std::vector<std::string> keys;
  for (const auto& item : rows[0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, COLUMNS);
  EXPECT_EQ(rows[1]["Name"], "Profile #2");
  EXPECT_TRUE(list->body.starts_with(R"([{"Id": 1, "Name": "Profile #1", "Type": "shopee", )")) << list->body;
  EXPECT_EQ(program.request("GET", "/api/profiles/")->body, list->body);

  EXPECT_EQ(program.call("GET", "/api/profiles/2").dump(), rows[1].dump());
  // A comma list, an unknown Id and a bare comma all answer null on a single-row GET rather than
  // an error status.
  for (const std::string target : {"/api/profiles/1,2", "/api/profiles/2,3", "/api/profiles/99", "/api/profiles/,"})
    EXPECT_TRUE(program.call("GET", target).is_null()) << target;

  const auto options = program.request("OPTIONS", "/api/profiles/2");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->status, 200);
  EXPECT_EQ(options->body, "");
  EXPECT_EQ(options->header("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE, PATCH");
  EXPECT_EQ(options->header("Server"), "KiosDeck Local Server");

  // The route answers PATCH with a 405 page, and the server header is still set on that error
  // reply.
  const auto patch = program.request("PATCH", "/api/profiles/1", R"({"Name": "x"})");
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->status, 405);
  EXPECT_NE(patch->body.find("405: Method Not Allowed"), std::string::npos) << patch->body;
  EXPECT_EQ(patch->header("Server"), "KiosDeck Local Server");

  // call re-serializes the reply compactly, while request keeps the program's own spacing; both
  // forms are checked.
  EXPECT_EQ(program.call("DELETE", "/api/profiles").dump(), R"({"success":false,"message":"Id are required!"})");
  EXPECT_EQ(program.request("DELETE", "/api/profiles")->body, R"({"success": false, "message": "Id are required!"})");
  // Other characters do not reach the profiles route at all.
  EXPECT_NE(program.request("DELETE", "/api/profiles/1;2")->status, 200);
  // A percent-encoded comma is not decoded into an Id list, so the request never reaches the
  // profiles route.
  EXPECT_NE(program.request("DELETE", "/api/profiles/1%2C2")->status, 200);
  EXPECT_EQ(program.table(), rows.dump());
}

TEST(ProfilesApi, ChangesAreAnsweredWithTheStoredRowAndReachEveryPageLive) {
  RunningProgram program;
  LivePage first(program.port());
  LivePage second(program.port());

  // Create: the key is the database's, the password is stored enciphered and never sent back plain.
  const auto created = program.request(
      "POST", "/api/profiles", R"({"Id": 42, "Name": "Toko \u00c9lok", "Type": "shopee", "Saldo": "1500", "_RawPassword": "rahasia123"})");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200);
  const json row = json::parse(created->body);
  // The body's Id 42 is ignored: the key comes from the database, and after the three seeded rows
  // it is 4.
  EXPECT_EQ(row["Id"], 4);
  // The Saldo sent as the string "1500" is stored and returned as the number 1500.
  EXPECT_EQ(row["Saldo"], 1500);
  EXPECT_EQ(row["IsActive"], 1);
  EXPECT_EQ(row["LastCheck"], 0);
  EXPECT_FALSE(row.contains("_RawPassword"));
  EXPECT_EQ(created->body.find("rahasia123"), std::string::npos);
  EXPECT_NE(created->body.find(R"("Name": "Toko \u00c9lok")"), std::string::npos) << created->body;
  const std::string cipher_text = row["Password"].get<std::string>();
  // The test fixes the enciphered text of this password at 128 characters.
  EXPECT_EQ(cipher_text.size(), 128U);
  EXPECT_EQ(kiosdeck::encryption::decrypt(cipher_text, std::string_view(DEFAULT_PASSPHRASE)), "rahasia123");
  // Both pages receive the same message, whose data is the reply body verbatim.
  EXPECT_EQ(first.next(), live("INSERTED_PROFILE", created->body));
  EXPECT_EQ(second.next(), live("INSERTED_PROFILE", created->body));

  // Edit: the path names the row, a foreign Id in the body is ignored.
  const std::string row_one = program.call("GET", "/api/profiles/1").dump();
  const auto edited = program.request("PUT", "/api/profiles/4", R"({"Id": 1, "Name": "Ganti", "_RawPassword": ""})");
  ASSERT_TRUE(edited);
  const json edited_row = json::parse(edited->body);
  EXPECT_EQ(edited_row["Id"], 4);
  EXPECT_EQ(edited_row["Name"], "Ganti");
  EXPECT_EQ(edited_row["Password"], cipher_text) << "an empty _RawPassword keeps the stored password";
  // Row 1 is unchanged even though the edit body carried Id 1.
  EXPECT_EQ(program.call("GET", "/api/profiles/1").dump(), row_one);
  EXPECT_EQ(first.next(), live("UPDATED_PROFILE", edited->body));
  EXPECT_EQ(second.next(), live("UPDATED_PROFILE", edited->body));

  // Edit of no row: null, and the pages hear the null.
  const std::string before = program.table();
  // No target names exactly one existing row; each still broadcasts a null update but stores
  // nothing.
  for (const std::string target : {"/api/profiles", "/api/profiles/", "/api/profiles/99", "/api/profiles/1,2"}) {
    const auto reply = program.request("PUT", target, R"({"Name": "Tidak ada"})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "null") << target;
    EXPECT_EQ(first.next(), live("UPDATED_PROFILE", "null")) << target;
    EXPECT_EQ(second.next(), live("UPDATED_PROFILE", "null")) << target;
  }
  EXPECT_EQ(program.table(), before);

  // Delete of several keys, one of them unknown.
  for (int i = 0; i < 3; ++i) {
    program.call("POST", "/api/profiles", R"({"Name": "Isi"})");
    first.next();
    second.next();
  }
  const auto deleted = program.request("DELETE", "/api/profiles/3,7,99");
  ASSERT_TRUE(deleted);
  // Ids come back as strings in the order given, the unknown 99 included; removing 3 and 7 leaves
  // 1, 2, 4, 5 and 6.
  EXPECT_EQ(deleted->body, R"({"success": true, "deleted_ids": ["3", "7", "99"]})");
  EXPECT_EQ(first.next(), live("DELETED_PROFILES", R"({"deleted_ids": ["3", "7", "99"]})"));
  EXPECT_EQ(second.next(), live("DELETED_PROFILES", R"({"deleted_ids": ["3", "7", "99"]})"));
  std::vector<int> ids;
  for (const auto& item : program.call("GET", "/api/profiles")) ids.push_back(item["Id"].get<int>());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 4, 5, 6}));
}

TEST(ProfilesApi, DeleteRemovesSessionFilesAndLogsTheOnesThatCannotGo) {
  RunningProgram program;
  // After the three seeded rows, four inserts take keys 4 to 7.
  for (int i = 4; i <= 7; ++i) EXPECT_EQ(program.call("POST", "/api/profiles", "{}")["Id"], i);
  write_file(program.session_file("3"), "cookies of 3");
  write_file(program.session_file("5"), "cookies of 5");
  // Something in the way that cannot be removed like a file: a folder with content.
  std::filesystem::create_directories(program.session_file("7") / "inside");

  // The delete still reports success and lists both Ids even though one session file could not be
  // removed.
  EXPECT_EQ(program.call("DELETE", "/api/profiles/3,7").dump(), R"({"success":true,"deleted_ids":["3","7"]})");
  EXPECT_FALSE(std::filesystem::exists(program.session_file("3")));
  EXPECT_TRUE(std::filesystem::exists(program.session_file("5")));
  EXPECT_TRUE(std::filesystem::exists(program.session_file("7") / "inside"));
  EXPECT_TRUE(program.call("GET", "/api/profiles/7").is_null()) << "the row goes even when its file cannot";
  // Seven rows minus the two deleted leaves five; profile 5's session file stays because its row
  // was not deleted.
  EXPECT_EQ(program.call("GET", "/api/profiles").size(), 5U);

  // Log fields are tab-separated: logger name, level, then the message, with the blocked file's
  // name inside it.
  const std::string log = program.stop_and_read_log();
  EXPECT_NE(log.find("\troot\tWARNING\tDelete cookies error: "), std::string::npos) << log;
  EXPECT_NE(log.find("session_7.kds"), std::string::npos) << log;
}

TEST(ProfilesApi, RefusedRequestsAnswer500StoreNothingAndSendNoLiveMessage) {
  RunningProgram program;
  LivePage page(program.port());
  const std::string before = program.table();

  struct Case {
    std::string method, target, body;
  };
  // Cases cover a body that is not JSON, one that is not an object, a null field, a password with
  // non-ASCII characters and a password that is not a string.
  const std::vector<Case> cases = {
      {"POST", "/api/profiles", "not json"},
      {"POST", "/api/profiles", "[{\"Name\": \"a\"}]"},
      {"POST", "/api/profiles", "null"},
      {"POST", "/api/profiles", R"({"Name": null})"},
      {"POST", "/api/profiles", R"({"Name": "a", "_RawPassword": "\u4e2d\u6587"})"},
      {"POST", "/api/profiles", R"({"Name": "a", "_RawPassword": 1234})"},
      {"PUT", "/api/profiles/1", ""},
      {"PUT", "/api/profiles/1", R"("Name")"},
      {"PUT", "/api/profiles/1", R"({"Name": "a", "Type": null})"},
      {"PUT", "/api/profiles/1", R"({"Name": "a", "_RawPassword": "\ud83d\ude00"})"},
  };
  for (const auto& c : cases) {
    const auto reply = program.request(c.method, c.target, c.body);
    ASSERT_TRUE(reply) << c.method << " " << c.body;
    EXPECT_EQ(reply->status, 500) << c.method << " " << c.body << " -> " << reply->body;
    EXPECT_NE(reply->body.find("500: Internal Server Error"), std::string::npos) << reply->body;
    EXPECT_EQ(reply->header("Server"), "KiosDeck Local Server");
  }
  // None of the refused requests changed any stored row.
  EXPECT_EQ(program.table(), before);

  // The first live message after all that is the one of the next good request.
  const auto good = program.request("PUT", "/api/profiles/2", R"({"StoreName": "Toko"})");
  ASSERT_TRUE(good);
  EXPECT_EQ(page.next(), live("UPDATED_PROFILE", good->body));
  // The refused inserts used up no key, so the next insert still gets Id 4.
  EXPECT_EQ(program.call("POST", "/api/profiles", "{}")["Id"], 4) << "no key was used up by the refused inserts";
}

TEST(ProfilesApi, DatabaseLockedByAnotherProgramFailsAfterTheBusyTimeOutAndTheServerGoesOn) {
  RunningProgram program;
  LivePage page(program.port());
  const std::string before = program.table();

  // OtherProgram opens the same database file on its own connection; its exclusive transaction
  // blocks the program's reads as well as its writes.
  kiosdeck::database::testing::OtherProgram other(program.database());
  other.must("BEGIN EXCLUSIVE");
  for (const auto& [method, target, body] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"POST", "/api/profiles", R"({"Name": "Terkunci"})"},
           {"PUT", "/api/profiles/1", R"({"Name": "Terkunci"})"},
           {"DELETE", "/api/profiles/2", ""},
           {"GET", "/api/profiles", ""}}) {
    const auto reply = program.request(method, target, body);
    ASSERT_TRUE(reply) << method;
    // Each request, the plain GET included, fails with 500 once the busy wait runs out, and the
    // server keeps answering afterwards.
    EXPECT_EQ(reply->status, 500) << method << ": " << reply->body;
  }
  // Other requests are served meanwhile: the page itself does not touch the database.
  EXPECT_EQ(program.request("GET", "/")->status, 200);
  // Committing releases the lock, so the following requests succeed.
  other.must("COMMIT");

  EXPECT_EQ(program.table(), before);
  const auto good = program.request("POST", "/api/profiles", R"({"Name": "Sesudah"})");
  ASSERT_TRUE(good);
  EXPECT_EQ(json::parse(good->body)["Id"], 4);
  // The first message the page sees is the good insert, so none of the locked requests broadcast
  // anything.
  EXPECT_EQ(page.next(), live("INSERTED_PROFILE", good->body)) << "the refused requests sent nothing";

  const std::string log = program.stop_and_read_log();
  // Each failed request is logged at ERROR level with its method and path.
  EXPECT_NE(log.find("\troot\tERROR\tUncaught exception POST /api/profiles"), std::string::npos) << log;
}

}  // namespace
