// The program's own route table on a real server: limits, refusals and bodies from outside as a page
// (or another site) would send them.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/routes.h"
#include "app/service_assembly.h"
#include "database/profile_model.h"
#include "database/setting_model.h"
#include "httpserver/application.h"
#include "support/server_thread.h"
#include "support/web_client.h"
#include "unit/database_fixture.h"

namespace kiosdeck::app {
namespace {

using testing::HttpConnection;
using testing::HttpReply;

// Every refusal's Server header must equal this, whether the server refuses before any route runs
// or a route refuses.
constexpr const char* kServerName = "KiosDeck Local Server";
// The same boundary appears in the Content-Type header and in the body built by workbook_upload;
// the multipart parser only finds the part when the two match.
constexpr const char* kBoundary = "----kiosdeckFormBoundary7MA4YWxk";

// Each test gets the base fixture's fresh database, and app_ and server_ are members built in
// declaration order: html_, then app_ from it, then server_ serving app_.
class RoutesTest : public database::testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Installed after the base set-up because the settings and profiles routes below read and
    // write these tables.
    database::SettingModel::install();
    database::ProfileModel::install();
  }

  std::uint16_t port() const { return server_.port(); }

  // Every test checks the returned optional with ASSERT_TRUE before reading its status or body.
  std::optional<HttpReply> request(const std::string& method, const std::string& target, const testing::HeaderList& headers = {},
                                   const std::string& body = {}) {
    return testing::http_request(port(), method, target, headers, body);
  }

  // Only the head of a request announcing `length` body bytes: the answer must come before the body.
  std::optional<HttpReply> announce(const std::string& target, std::size_t length) {
    // A raw connection lets the head promise Content-Length bytes that are never sent.
    HttpConnection connection(port());
    connection.send_raw("POST " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) +
                        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n");
    // Read straight after the blank line: the reply can only arrive if the server judges the
    // announced length alone, without waiting for the body.
    return connection.read();
  }

  // One part named file_import with `size` filler bytes; with 2 << 20 = 2,097,152 bytes the body
  // is above the 1 MiB JSON limit but well under the 16 MiB upload limit.
  static std::string workbook_upload(std::size_t size) {
    std::string body = std::string("--") + kBoundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file_import\"; filename=\"profiles.xlsx\"\r\n";
    body += "Content-Type: application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\r\n\r\n";
    body += std::string(size, 'x');
    body += std::string("\r\n--") + kBoundary + "--\r\n";
    return body;
  }

  // depth 3 gives "[[[]]]", a JSON array nested `depth` levels with no other content.
  static std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

  // Passed to make_routes inside the fixture's temporary folder; nothing here writes to it.
  std::filesystem::path html_ = folder_.path() / "html";
  // The program's own routes, services and server options, so the limits exercised are the ones
  // the program runs with.
  httpserver::Application app_{make_routes(html_, build_services()), make_server_options()};
  // Declared last so it starts after app_ is complete and is destroyed before app_.
  testing::ServerThread server_{app_};
};

// The 'x' filler is no workbook, so passing the size check shows up as the import's own failure
// body with status 200.
TEST_F(RoutesTest, WorkbookUploadsUpToTheUploadLimitReachTheImport) {
  const auto reply = request("POST", "/api/system/profiles_import",
                             {{"Content-Type", std::string("multipart/form-data; boundary=") + kBoundary}},
                             workbook_upload(std::size_t{2} << 20));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);  // the import's own answer: not a workbook
  // Only the first 200 characters are printed on failure.
  EXPECT_NE(reply->body.find("\"success\": false"), std::string::npos) << reply->body.substr(0, 200);
  EXPECT_NE(reply->body.find("Gagal memproses file yang diupload"), std::string::npos) << reply->body.substr(0, 200);
}

// Three refusals happen before any route runs (body and header size) and one inside routing
// (Sec-Fetch-Site); all must carry the same Server header.
TEST_F(RoutesTest, RefusalsBeforeAndAfterTheRouteCarryTheServerHeader) {
  struct Case {
    std::string what;
    std::optional<HttpReply> reply;
    int status;
  };
  // The 20 * 1024 = 20,480-byte header is sent before the case list is built so its reply can be
  // read inside the list.
  HttpConnection big_header(port());
  big_header.send_raw("GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) + "\r\nX-Filler: " +
                      std::string(20 * 1024, 'a') + "\r\n\r\n");
  // 17 << 20 = 17,825,792 bytes exceeds 16 MiB (16,777,216) and 2 << 20 = 2,097,152 exceeds 1 MiB;
  // neither body is ever sent.
  const std::vector<Case> cases = {
      {"upload over 16 MiB", announce("/api/system/profiles_import", std::size_t{17} << 20), 413},
      {"JSON body over 1 MiB", announce("/api/settings", std::size_t{2} << 20), 413},
      {"header over its limit", big_header.read(), 431},
      {"same-site page", request("GET", "/api/bot/status", {{"Sec-Fetch-Site", "same-site"}}), 403},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.reply) << c.what;
    EXPECT_EQ(c.reply->status, c.status) << c.what;
    EXPECT_EQ(c.reply->header("Server"), kServerName) << c.what;
  }
}

TEST_F(RoutesTest, DeeplyNestedJsonBodiesAreRefusedAndTheServerKeepsServing) {
  struct Case {
    std::string method;
    std::string target;
  };
  const std::vector<Case> cases = {{"PUT", "/api/settings"}, {"POST", "/api/profiles"}, {"PUT", "/api/profiles"}};
  for (const auto& c : cases) {
    // nested(100'000) is 200,000 characters; each of the three JSON routes must answer 500 rather
    // than stop answering.
    const auto reply = request(c.method, c.target, {{"Content-Type", "application/json"}}, nested(100'000));
    ASSERT_TRUE(reply) << c.method << " " << c.target;
    EXPECT_EQ(reply->status, 500) << c.method << " " << c.target;
  }
  // Nested maps are stored as text up to the limit, and refused beyond it by the setting store itself.
  const auto shallow = request("PUT", "/api/settings", {}, R"({"layout": {"a": {"b": [1, 2]}}})");
  ASSERT_TRUE(shallow);
  EXPECT_EQ(shallow->status, 200);
  EXPECT_NE(shallow->body.find("\"success\": true"), std::string::npos) << shallow->body;
  // Called on the model directly, not over HTTP, so the refusal of this value (the outer map plus
  // 70 nested arrays) is shown to come from the setting store.
  EXPECT_THROW(database::SettingModel::update_setting("layout", nlohmann::ordered_json::parse("{\"a\": " + nested(70) + "}")),
               std::invalid_argument);

  // A plain read after the refused bodies shows the same server still answers.
  const auto after = request("GET", "/api/settings?keys=bot_multiple_process");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

}  // namespace
}  // namespace kiosdeck::app
