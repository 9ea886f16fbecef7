// The settings API over the real server, on a real database.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_services.h"
#include "support/installation.h"
#include "httpserver/application.h"
#include "support/server_thread.h"
#include "support/web_client.h"
#include "webhandlers/webapi/settings_handler.h"

namespace kiosdeck::webhandlers {
namespace {

using database::SettingModel;
using testing::http_request;
using testing::Json;

// Fixture that starts the real server with only the settings route, on the database the
// `MonitorEnv` member provides. Members are built in declaration order, so `env` comes before
// `app`, and `app` before `server`.
class SettingsApiTest : public ::testing::Test {
 protected:
  std::string call(const std::string& method, const std::string& target, const std::string& sent = {}) {
    const auto reply = http_request(server.port(), method, target, {}, sent);
    if (!reply) return "no answer";
    if (reply->status == 200) {
      EXPECT_EQ(reply->header("Content-Type"), "application/json");
    }
    // A 200 becomes "200 " plus the body; any other status is the bare number. Each case is then
    // one string comparison.
    return std::to_string(reply->status) + (reply->status == 200 ? " " + reply->body : "");
  }

  testing::MonitorEnv env;
  httpserver::Application app{{{"/api/settings", std::make_shared<SettingsHandler>(kiosdeck::testing::test_services())}}};
  testing::ServerThread server{app};
};

// Keys are trimmed of spaces and tabs ("%20", "%09", and "+" in a query). A repeated key appears
// once, where it first appeared. A never-stored key answers null, and a request with no `keys`
// answers an empty object.
TEST_F(SettingsApiTest, ReadKeysTrimmedOnceInOrderOfFirstAppearance) {
  SettingModel::update_setting("bot_multiple_process", 5);
  SettingModel::update_setting("notification_enable", true);
  SettingModel::update_setting("theme", "dark");
  SettingModel::update_setting("columns", Json{{"Saldo", true}});
  struct Case {
    std::string query;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"?keys=bot_multiple_process&keys=notification_enable",
       R"({"success": true, "settings": {"bot_multiple_process": 5, "notification_enable": true}})"},
      {"?keys=never_stored", R"({"success": true, "settings": {"never_stored": null}})"},
      {"?keys=%20theme%09&keys=columns&keys=theme&keys=+theme+",
       R"({"success": true, "settings": {"theme": "dark", "columns": {"Saldo": true}}})"},
      {"", R"({"success": true, "settings": {}})"},
      {"?other=theme", R"({"success": true, "settings": {}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(call("GET", "/api/settings" + c.query), "200 " + c.answer) << c.query;
}

TEST_F(SettingsApiTest, WriteAnswersTheValuesAsStoredAndReadBack) {
  struct Case {
    std::string body;
    std::string answer;
  };
  // How the table stores each value: `bot_multiple_process` becomes an integer ("7" to 7, 3.9 to
  // 3) and `notification_enable` a boolean ("0" to false, 2 to true). Other numbers and true
  // become floats (7 to 7.0, true to 1.0). Texts and objects stay as given.
  const std::vector<Case> cases = {
      {R"({"bot_multiple_process": "7"})", R"({"success": true, "settings": {"bot_multiple_process": 7}})"},
      {R"({"bot_multiple_process": 3.9, "notification_enable": false})",
       R"({"success": true, "settings": {"bot_multiple_process": 3, "notification_enable": false}})"},
      {R"({"notification_enable": "0"})", R"({"success": true, "settings": {"notification_enable": false}})"},
      {R"({"notification_enable": 2})", R"({"success": true, "settings": {"notification_enable": true}})"},
      {R"({"zoom": 7, "theme": "dark", "flag": true})",
       R"({"success": true, "settings": {"zoom": 7.0, "theme": "dark", "flag": 1.0}})"},
      {R"({"columns": {"a": [1, 2]}})", R"({"success": true, "settings": {"columns": {"a": [1, 2]}}})"},
      {R"({})", R"({"success": true, "settings": {}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(call("PUT", "/api/settings", c.body), "200 " + c.answer) << c.body;
  // Read back from the cases above: 3 from the second body and 7.0 from the fifth.
  EXPECT_EQ(call("GET", "/api/settings?keys=bot_multiple_process&keys=zoom"),
            R"(200 {"success": true, "settings": {"bot_multiple_process": 3, "zoom": 7.0}})");
}

// A count outside 1 to 50, or not a number, is answered with `success` false and a message naming
// the key. The other member is still stored, and the old count 5 is kept.
TEST_F(SettingsApiTest, CheckerCountOutsideOneToFiftyIsRefusedAndNotStored) {
  SettingModel::update_setting("bot_multiple_process", 5);
  for (const std::string given : {"0", "-1", "51", "null", "false", "1000"}) {
    SCOPED_TRACE(given);
    const auto answer = call("PUT", "/api/settings", R"({"theme": "light", "bot_multiple_process": )" + given + "}");
    ASSERT_TRUE(answer.starts_with("200 ")) << answer;
    const Json body = Json::parse(answer.substr(4));
    EXPECT_EQ(body["success"], false);
    EXPECT_NE(body["message"].get<std::string>().find("bot_multiple_process"), std::string::npos) << body["message"];
    EXPECT_EQ(body["settings"], (Json{{"theme", "light"}, {"bot_multiple_process", 5}})) << "the other member is stored";
    EXPECT_EQ(SettingModel::get_setting("bot_multiple_process"), 5);
  }
  // The bounds 1 and 50 themselves are accepted.
  for (const std::string given : {"1", "50"})
    EXPECT_EQ(call("PUT", "/api/settings", R"({"bot_multiple_process": )" + given + "}"),
              R"(200 {"success": true, "settings": {"bot_multiple_process": )" + given + "}}");
}

// A failure answers 500 with no body, but the members written before the failing one stay stored.
// A body that is not a JSON object stores nothing.
TEST_F(SettingsApiTest, BodiesTheTableCannotTakeFailAfterTheMembersBefore) {
  struct Case {
    std::string body;
    std::string theme_after;  // stored by a member before the failing one
  };
  const std::vector<Case> cases = {
      {"not json", "dark"},
      {R"(["theme", "light"])", "dark"},
      {R"("theme")", "dark"},
      {R"({"theme": "light", "notification_enable": "yes"})", "light"},
      {R"({"theme": "blue", "bot_multiple_process": "3.5"})", "blue"},
      {R"({"theme": "green", "other": null})", "green"},
      {R"({"theme": "red", "list": [1, 2]})", "red"},
  };
  // Each case starts from the theme left by the case before it, so `theme_after` is either the new
  // theme or the previous one.
  SettingModel::update_setting("theme", "dark");
  for (const auto& c : cases) {
    EXPECT_EQ(call("PUT", "/api/settings", c.body), "500") << c.body;
    EXPECT_EQ(SettingModel::get_setting("theme"), c.theme_after) << c.body;
  }
  // The "yes" body failed at `notification_enable`, so that key was never stored.
  EXPECT_EQ(SettingModel::get_setting("notification_enable"), nullptr);
}

TEST_F(SettingsApiTest, OnlyGetAndPut) {
  // Methods other than GET and PUT answer 405.
  EXPECT_EQ(call("POST", "/api/settings", "{}"), "405");
  EXPECT_EQ(call("DELETE", "/api/settings"), "405");
}

}  // namespace
}  // namespace kiosdeck::webhandlers
