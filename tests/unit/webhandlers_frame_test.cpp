// The request frame and the pages over real sockets, with the interface's route shapes.
#include <gtest/gtest.h>

#include <fstream>

#include "httpserver/application.h"
#include "support/server_thread.h"
#include "support/temp_dir.h"
#include "support/web_client.h"
#include "webhandlers/commons/base_handler.h"
#include "webhandlers/webpages/main_handler.h"
#include "webhandlers/webpages/my_static_file_handler.h"

namespace kiosdeck::webhandlers {
namespace {

using testing::http_request;
using testing::ServerThread;
using testing::TempDir;
using testing::write_file;

// Stands for an API area: JSON from the worker pool, a body parsed by the operation.
class ProfilesLikeHandler : public BaseHandler {
 public:
  ProfilesLikeHandler() {
    set_methods({{"GET", entry(&ProfilesLikeHandler::get)},
                 {"POST", entry(&ProfilesLikeHandler::post)},
                 {"PUT", {}},
                 {"DELETE", {}},
                 {"PATCH", {}}});
  }

 private:
  void get(const ExchangePtr& exchange) {
    run_in_executor(exchange, [](const httpserver::Request& request) {
      nlohmann::ordered_json row;
      row["Id"] = request.args.at(0);
      row["StoreName"] = "Toko \xC3\xA9l\xC3\xA9gant";
      row["Saldo"] = 7.0;
      return json_output({{"success", true}, {"message", "ok"}, {"data", row}});
    });
  }
  void post(const ExchangePtr& exchange) {
    run_in_executor(exchange, [](const httpserver::Request& request) {
      const auto body = nlohmann::ordered_json::parse(request.body);  // not JSON: unexpected failure
      return json_output({{"success", true}, {"data", body}});
    });
  }
};

class SettingsLikeHandler : public BaseHandler {
 public:
  SettingsLikeHandler() { set_methods({{"GET", entry(&SettingsLikeHandler::get)}, {"PUT", {}}}); }

 private:
  void get(const ExchangePtr& exchange) {
    run_in_executor(exchange, [](const httpserver::Request&) { return json_output(nlohmann::ordered_json::array()); });
  }
};

class FrameTest : public ::testing::Test {
 protected:
  FrameTest()
      : html_(prepare(dir_)),
        app_({{"/api/profiles/?([0-9,]*)", std::make_shared<ProfilesLikeHandler>()},
              {"/api/settings", std::make_shared<SettingsLikeHandler>()},
              {"/", std::make_shared<MainHandler>(html_)},
              {"/(.*)", std::make_shared<MyStaticFileHandler>(html_)}}),
        server_(app_) {}

  static std::filesystem::path prepare(const TempDir& dir) {
    const auto html = dir.path() / "html";
    std::filesystem::create_directories(html / "assets");
    write_file(html / "main.html", "<!doctype html>\r\n<title>KiosDeck</title>\r\n<p>Halo</p>\r\n");
    write_file(html / "assets" / "style.css", "body{}");
    return html;
  }

  std::uint16_t port() const { return server_.port(); }

  TempDir dir_;
  std::filesystem::path html_;
  httpserver::Application app_;
  ServerThread server_;
};

TEST_F(FrameTest, OptionsListsEachHandlersMethods) {
  struct Case {
    std::string target;
    std::string methods;
  };
  const std::vector<Case> cases = {
      {"/api/profiles", "GET, POST, PUT, DELETE, PATCH"},
      {"/api/settings", "GET, PUT"},
      {"/", "GET"},
      {"/assets/style.css", "GET"},
  };
  for (const auto& c : cases) {
    const auto reply = http_request(port(), "OPTIONS", c.target);
    ASSERT_TRUE(reply) << c.target;
    EXPECT_EQ(reply->status, 200) << c.target;
    EXPECT_EQ(reply->body, "") << c.target;
    EXPECT_EQ(reply->header("Access-Control-Allow-Methods"), c.methods) << c.target;
    EXPECT_EQ(reply->header("Server"), "KiosDeck Local Server") << c.target;
    EXPECT_FALSE(reply->has("Access-Control-Allow-Origin")) << c.target;
  }
}

TEST_F(FrameTest, UnservedMethodsAnswer405WithTheServerHeader) {
  struct Case {
    std::string method;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"PATCH", "/api/profiles"}, {"PUT", "/api/profiles/1"}, {"DELETE", "/api/settings"},
      {"POST", "/"},              {"PUT", "/assets/style.css"}, {"BREW", "/api/profiles"},
  };
  for (const auto& c : cases) {
    const auto reply = http_request(port(), c.method, c.target);
    ASSERT_TRUE(reply) << c.method << " " << c.target;
    EXPECT_EQ(reply->status, 405) << c.method << " " << c.target;
    EXPECT_EQ(reply->header("Server"), "KiosDeck Local Server");
    EXPECT_NE(reply->body.find("405: Method Not Allowed"), std::string::npos);
  }
}

TEST_F(FrameTest, JsonAnswersAreAsciiWithTheApiSeparators) {
  const auto reply = http_request(port(), "GET", "/api/profiles/12");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->header("Content-Type"), "application/json");
  EXPECT_EQ(reply->header("Server"), "KiosDeck Local Server");
  EXPECT_EQ(reply->body,
            R"({"success": true, "message": "ok", "data": {"Id": "12", "StoreName": "Toko \u00e9l\u00e9gant", "Saldo": 7.0}})");
}

TEST_F(FrameTest, UnexpectedFailureAnswers500Page) {
  const auto reply = http_request(port(), "POST", "/api/profiles", {{"Content-Type", "application/json"}}, "{not json");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 500);
  EXPECT_EQ(reply->header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_EQ(reply->header("Server"), "KiosDeck Local Server");
  EXPECT_NE(reply->body.find("500: Internal Server Error"), std::string::npos);
  EXPECT_EQ(reply->body.find("success"), std::string::npos);
  // A valid body goes through the same operation.
  const auto fine = http_request(port(), "POST", "/api/profiles", {}, R"({"a": 1})");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->body, R"({"success": true, "data": {"a": 1}})");
}

TEST_F(FrameTest, RootGivesMainPageWithoutCaching) {
  const auto reply = http_request(port(), "GET", "/");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "<!doctype html>\n<title>KiosDeck</title>\n<p>Halo</p>\n");
  EXPECT_EQ(reply->header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_FALSE(reply->has("Cache-Control"));
  EXPECT_EQ(reply->header("Server"), "KiosDeck Local Server");
  EXPECT_EQ(reply->header("X-Frame-Options"), "DENY");
  EXPECT_NE(reply->header("Content-Security-Policy").value_or("").find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_EQ(reply->header("X-Content-Type-Options"), "nosniff");

  // The same file through the static handler keeps its bytes and is never cached.
  const auto file = http_request(port(), "GET", "/main.html");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->body, "<!doctype html>\r\n<title>KiosDeck</title>\r\n<p>Halo</p>\r\n");
  EXPECT_EQ(file->header("Cache-Control"), "no-store, no-cache, must-revalidate, max-age=0");
}

TEST_F(FrameTest, MissingMainPageIs500) {
  std::filesystem::remove(html_ / "main.html");
  const auto reply = http_request(port(), "GET", "/");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 500);
  EXPECT_EQ(reply->header("Server"), "KiosDeck Local Server");
}

}  // namespace
}  // namespace kiosdeck::webhandlers
