// The system commands over the real server.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_services.h"
#include "support/installation.h"
#include "httpserver/application.h"
#include "support/server_thread.h"
#include "support/web_client.h"
#include "webhandlers/webapi/system_handler.h"

namespace kiosdeck::webhandlers {
namespace {

// MonitorEnv is declared first, so it is set up before the handler and the server thread are
// built. The route captures only letters, digits, "_" and "-" as the command.
class SystemApiTest : public ::testing::Test {
 protected:
  testing::MonitorEnv env;
  httpserver::Application app{{{"/api/system/([a-zA-Z0-9_-]*)", std::make_shared<SystemHandler>(kiosdeck::testing::test_services())}}};
  testing::ServerThread server{app};
};

TEST_F(SystemApiTest, UnknownCommandsForGetAndPostAlike) {
  // Command names match exactly: case changes, "-" for "_" and the empty name are all unknown.
  // Each gets HTTP 200 carrying success false, not an HTTP error status.
  for (const std::string command : {"", "anything", "Profiles_export", "profiles-export", "Main_process_status"}) {
    for (const std::string method : {"GET", "POST"}) {
      const auto reply = testing::http_request(server.port(), method, "/api/system/" + command, {}, "{}");
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->status, 200) << method << " " << command;
      EXPECT_EQ(reply->header("Content-Type"), "application/json");
      // The body is compared as exact text, spacing after ":" and "," included.
      EXPECT_EQ(reply->body, R"({"success": false, "message": "Unknown Command!"})") << method << " " << command;
    }
  }
}

// With no window open yet, both methods report active_profile null, capture_cookies true and
// auto_login_running false, with success false.
TEST_F(SystemApiTest, MainWindowStatusBeforeAnyWindowForBothMethods) {
  for (const std::string method : {"GET", "POST"}) {
    const auto reply = testing::http_request(server.port(), method, "/api/system/main_process_status", {}, "{}");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body,
              R"({"success": false, "data": {"active_profile": null, "capture_cookies": true, "auto_login_running": false}})")
        << method;
  }
}

TEST_F(SystemApiTest, SpreadsheetCommandsAreServedForBothMethods) {
  for (const std::string method : {"GET", "POST"}) {
    const auto sample = testing::http_request(server.port(), method, "/api/system/profiles_import_sample");
    ASSERT_TRUE(sample);
    // On failure the server's log is printed to show why the workbook was not produced.
    EXPECT_EQ(sample->status, 200) << method << "\n" << testing::read_file(env.log_file());
    EXPECT_EQ(sample->header("Content-Type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    // An xlsx workbook is a zip archive, and zip data begins with "PK".
    EXPECT_TRUE(sample->body.starts_with("PK")) << "a workbook is a zip archive";
  }
  // A method other than GET or POST gets 405 instead of the Unknown Command JSON.
  const auto put = testing::http_request(server.port(), "PUT", "/api/system/anything");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 405);
}

}  // namespace
}  // namespace kiosdeck::webhandlers
