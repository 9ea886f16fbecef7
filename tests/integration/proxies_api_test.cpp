// /api/proxies on the real program: real sockets, a real database file, real tinyproxy and
// microsocks on loopback ports, a loopback address echo and a loopback Shopee.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_http_server.h"
#include "fakes/shopee_seller_fake.h"
#include "pcookies/session_file.h"
#include "support/api_program.h"
#include "support/installation.h"
#include "support/loopback_proxies.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/web_client.h"
#include "unit/database_fixture.h"
#include "unit/spreadsheet_files.h"

using namespace kiosdeck::testing;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

constexpr const char* ECHOED_ADDRESS = "203.0.113.7";

// The program at DEBUG (dbglog), serving on a free port with its own folders.
class RunningProgram : public ApiProgram {
 public:
  explicit RunningProgram(std::map<std::string, std::string> env) : ApiProgram({"silent", "dbglog"}, std::move(env)) {}
};

std::string put_body(const std::string& proxy) { return json{{"proxy", proxy}}.dump(); }

std::string cmdline_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ProxiesApi : public ::testing::Test {
 protected:
  ProxiesApi() {
    echo.on("GET", "/ip", FakeReply::json(200, {{"ip", ECHOED_ADDRESS}}));
    echo.on("GET", "/plain", FakeReply::text(200, std::string(ECHOED_ADDRESS) + "\n", "text/plain"));
    echo.on("GET", "/page", FakeReply::text(200, "<html>hello</html>"));
  }

  FakeHttpServer echo;
  ShopeeSellerFake shopee;
  TempDir proxies_folder;
  Tinyproxy tiny{proxies_folder.path()};
  Microsocks socks{proxies_folder.path()};
  RunningProgram program{{{"KIOSDECK_PROXY_ECHO_URL", echo.origin() + "/ip"},
                          {"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee.origin()}}};
};

TEST_F(ProxiesApi, StoresShowsMaskedKeepsTheMaskedPasswordAndRefusesMalformedTexts) {
  EXPECT_EQ(program.text("GET", "/api/proxies/1"), R"({"success": true, "data": {"proxy": ""}})");

  const std::string secret = "pa:ss@w0rd";
  const auto stored = program.text("PUT", "/api/proxies/1", put_body("socks5h://seller:pa%3Ass%40w0rd@Proxy.Example:1080"));
  EXPECT_EQ(stored, R"({"success": true, "data": {"proxy": "socks5h://seller:***@proxy.example:1080"}})");
  EXPECT_EQ(program.text("GET", "/api/proxies/1"), stored);
  EXPECT_EQ(program.text("GET", "/api/proxies"),
            R"({"success": true, "data": {"proxies": {"1": "socks5h://seller:***@proxy.example:1080"}}})");

  // Every malformed text names what is wrong and leaves the stored proxy alone.
  const std::vector<std::pair<std::string, std::string>> malformed = {
      {"ftp://h:21", "Skema proxy tidak dikenal"},
      {"http://h", "Port proxy belum diisi"},
      {"http://h:0", "di antara 1 dan 65535"},
      {"http://h:70000", "di antara 1 dan 65535"},
      {"http://h :80", "spasi"},
      // The masked password stands for the stored one only towards the same proxy and user.
      {"socks5h://seller:***@other.example:1080", "ketik ulang"},
      {"socks5h://someone:***@proxy.example:1080", "ketik ulang"},
  };
  for (const auto& [text, part] : malformed) {
    const json answer = program.call("PUT", "/api/proxies/1", put_body(text));
    EXPECT_EQ(answer["success"], false) << text;
    EXPECT_NE(answer["message"].get<std::string>().find(part), std::string::npos) << text << ": " << answer.dump();
    EXPECT_EQ(program.text("GET", "/api/proxies/1"), stored) << text;
  }
  EXPECT_EQ(program.call("PUT", "/api/proxies/1", R"({"proxy": 8080})")["success"], false);

  // Given back masked and unchanged: the stored password stays (the test through microsocks below
  // shows it works); the database never holds the address in clear.
  EXPECT_EQ(program.text("PUT", "/api/proxies/1", put_body("socks5h://seller:***@proxy.example:1080")), stored);
  kiosdeck::database::testing::OtherProgram db(program.database());
  const std::string cipher_text = db.text("SELECT Proxy FROM ProfileProxies WHERE ProfileId = 1");
  EXPECT_EQ(cipher_text.find("w0rd"), std::string::npos);
  EXPECT_EQ(cipher_text.find("proxy.example"), std::string::npos);

  EXPECT_EQ(program.text("PUT", "/api/proxies/1", put_body("")), R"({"success": true, "data": {"proxy": ""}})");
  EXPECT_EQ(program.text("GET", "/api/proxies"), R"({"success": true, "data": {"proxies": {}}})");

  for (const std::string target : {"/api/proxies/99", "/api/proxies/99/test"})
    EXPECT_EQ(program.text("GET", target), R"({"success": false, "message": "ID Not Found!"})") << target;
  EXPECT_EQ(program.text("PUT", "/api/proxies/99", put_body("http://h:1")), R"({"success": false, "message": "ID Not Found!"})");
  EXPECT_EQ(program.request("PUT", "/api/proxies/1", "not json")->status, 500);
  EXPECT_EQ(program.request("PUT", "/api/proxies/1/test", put_body("http://h:1"))->status, 405);
  EXPECT_EQ(program.request("OPTIONS", "/api/proxies/1")->header("Access-Control-Allow-Methods"), "GET, PUT");

  EXPECT_EQ(cmdline_of(program.pid()).find(secret), std::string::npos);
  EXPECT_EQ(program.stop_and_read_log().find("w0rd"), std::string::npos);
}

TEST_F(ProxiesApi, TestShowsTheEchoedAddressOrTellsARefusedPasswordFromADeadProxy) {
  const std::string dead = std::to_string(unused_loopback_port());
  struct Case {
    std::string proxy;
    bool success;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {tiny.url(), true, ""},
      {socks.url("socks5"), true, ""},
      {socks.url("socks5h"), true, ""},
      {"http://seller:wrong@127.0.0.1:" + std::to_string(tiny.port()), false, "Proxy menolak nama pengguna atau kata sandi."},
      {tiny.server("http"), false, "Proxy menolak nama pengguna atau kata sandi."},
      {"socks5://seller:wrong@127.0.0.1:" + std::to_string(socks.port()), false, "Proxy menolak nama pengguna atau kata sandi."},
      {"http://u:p@127.0.0.1:" + dead, false, "Proxy tidak menjawab"},
      {"socks5h://u:p@127.0.0.1:" + dead, false, "Proxy tidak menjawab"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(program.call("PUT", "/api/proxies/2", put_body(c.proxy))["success"], true) << c.proxy;
    const auto before = echo.requests().size();
    const std::string answer_text = program.text("GET", "/api/proxies/2/test");
    const json answer = json::parse(answer_text);
    EXPECT_EQ(answer["success"], c.success) << c.proxy << ": " << answer_text;
    if (c.success) {
      EXPECT_EQ(answer["data"]["ip"], ECHOED_ADDRESS);
      EXPECT_TRUE(answer["data"]["ms"].is_number_integer()) << answer_text;
      EXPECT_EQ(echo.requests().size(), before + 1);
    } else {
      EXPECT_NE(answer["message"].get<std::string>().find(c.message_part), std::string::npos) << c.proxy << ": " << answer_text;
      EXPECT_EQ(echo.requests().size(), before) << c.proxy;
    }
    EXPECT_EQ(answer_text.find("wrong"), std::string::npos);
    EXPECT_EQ(answer_text.find(tiny.password()), std::string::npos);
    EXPECT_EQ(answer_text.find(socks.password()), std::string::npos);
  }
  EXPECT_GE(tiny.tunnels_to("127.0.0.1:" + std::to_string(echo.port())), 1u);
  EXPECT_GE(socks.connections_to("127.0.0.1:" + std::to_string(echo.port())), 2u);
  EXPECT_EQ(program.text("PUT", "/api/proxies/2", put_body("")), R"({"success": true, "data": {"proxy": ""}})");
  EXPECT_EQ(program.text("GET", "/api/proxies/2/test"), R"({"success": false, "message": "Profile ini belum memakai proxy."})");

  const std::string log = program.stop_and_read_log();
  EXPECT_EQ(log.find(tiny.password()), std::string::npos);
  EXPECT_EQ(log.find(socks.password()), std::string::npos);
}

TEST_F(ProxiesApi, EchoAnswersAsPlainTextCountAndOtherPagesAreRefused) {
  // Another program on the same port layout, with the echo answering plain text or a page.
  for (const auto& [path, success] : std::vector<std::pair<std::string, bool>>{{"/plain", true}, {"/page", false}, {"/none", false}}) {
    RunningProgram other({{"KIOSDECK_PROXY_ECHO_URL", echo.origin() + path}});
    ASSERT_EQ(other.call("PUT", "/api/proxies/3", put_body(tiny.url()))["success"], true);
    const json answer = other.call("GET", "/api/proxies/3/test");
    EXPECT_EQ(answer["success"], success) << path << ": " << answer.dump();
    if (success) EXPECT_EQ(answer["data"]["ip"], ECHOED_ADDRESS);
  }
}

TEST_F(ProxiesApi, ARefreshGoesThroughTheProfilesProxyAndDeletingTheProfileDeletesIt) {
  kiosdeck::pcookies::save_cookies(program.session_file("1"), shopee_session());
  ASSERT_EQ(program.call("PUT", "/api/proxies/1", put_body(tiny.url()))["success"], true);
  const json refreshed = program.call("GET", "/api/profile/1/refresh_status");
  EXPECT_EQ(refreshed["success"], true) << refreshed.dump();
  EXPECT_EQ(refreshed["data"]["Loggenin"], 1) << refreshed.dump();
  EXPECT_GE(tiny.tunnels_to("127.0.0.1:" + std::to_string(shopee.server().port())), 1u);
  // The profiles API keeps its 14 columns.
  EXPECT_EQ(program.call("GET", "/api/profiles/1").size(), 14u);

  program.call("DELETE", "/api/profiles/1");
  kiosdeck::database::testing::OtherProgram db(program.database());
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM ProfileProxies"), 0);
  EXPECT_EQ(program.text("GET", "/api/proxies/1"), R"({"success": false, "message": "ID Not Found!"})");
}

}  // namespace

namespace {

std::string multipart_upload(const std::string& workbook, std::string& content_type) {
  const std::string boundary = "kiosdeckProxyColumn7f3a";
  content_type = "multipart/form-data; boundary=" + boundary;
  return "--" + boundary + "\r\n" +
         "Content-Disposition: form-data; name=\"file_import\"; filename=\"profil.xlsx\"\r\n" +
         "Content-Type: application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\r\n\r\n" + workbook + "\r\n--" +
         boundary + "--\r\n";
}

}  // namespace

TEST_F(ProxiesApi, TheImportTakesTheProxyColumnAndReportsTheRowOfAMalformedOne) {
  const std::vector<std::string> header = {"Profile Name", "Profile Type", "Username", "Password", "Proxy"};
  struct Case {
    std::vector<std::vector<std::string>> rows;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {{header, {"A", "shopee", "a", "", "http://h:80"}, {"B", "shopee", "b", "", "http://h"}},
       R"({"success": true, "message": "1 profile telah berhasil di import.", "data": {"errors": [{"row": 3, "reason": "Proxy: Port proxy belum diisi (contoh: http://host:8080)."}]}})"},
      {{header, {"A", "shopee", "a", "", tiny.url()}}, R"({"success": true, "message": "1 profile telah berhasil di import."})"},
  };
  for (const auto& c : cases) {
    std::string content_type;
    const std::string body = multipart_upload(kiosdeck::spreadsheet::testing::text_rows_workbook(c.rows), content_type);
    const auto reply = http_request(static_cast<std::uint16_t>(program.port()), "POST", "/api/system/profiles_import",
                                    {{"Content-Type", content_type}}, body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, c.answer);
  }
  EXPECT_EQ(program.text("GET", "/api/proxies"),
            R"({"success": true, "data": {"proxies": {"4": "http://h:80", "5": "http://seller:***@127.0.0.1:)" + std::to_string(tiny.port()) + R"("}}})");
}
