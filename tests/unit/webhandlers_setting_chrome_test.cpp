// The driver maintenance API over the real server and route, with the installed browser, a driver
// in a working folder of its own, a loopback HTTPS download source and the live channel.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_services.h"
#include "configs/constants.h"
#include "fakes/driver_source_fake.h"
#include "fakes/test_pki.h"
#include "httpserver/application.h"
#include "platform/executables.h"
#include "support/server_thread.h"
#include "support/temp_dir.h"
#include "support/web_client.h"
#include "webhandlers/webapi/setting_chrome_handler.h"
#include "webhandlers/websocket/ws_broadcaster.h"
#include "webhandlers/websocket/ws_handler.h"

namespace kiosdeck::webhandlers {
namespace {

namespace kt = kiosdeck::testing;
using Json = nlohmann::ordered_json;

// A stand-in driver that only answers --version, as a driver of another release would.
std::string driver_script(const std::string& version) { return "#!/bin/sh\necho 'ChromeDriver " + version + " (test)'\n"; }

// Fixture that points every driver path into `work_`. The download source is the HTTPS fake,
// trusted through the test CA written to `ca.pem`. The browser is the one found on this machine.
// Members are initialised in declaration order: `fake_` needs `pki_`, and `server_` needs `app_`.
class SettingChromeApi : public ::testing::Test {
 protected:
  void SetUp() override {
    // `CA_BUNDLE` names this file, so the downloads accept the fake's certificate signed by this
    // CA.
    kt::write_file(work_ / "ca.pem", pki_.ca_cert);
    auto c = configs::build_constants();
    c.CHROMEDRIVER_PATH = work_ / "driver" / "chromedriver";
    c.DRIVER_ARCHIVE_PATH = work_ / "driver" / "chromedriver_linux64.zip";
    c.DRIVER_INDEX_URL = fake_.index_url();
    c.DRIVER_STORAGE_ORIGIN = fake_.storage_origin();
    c.DRIVER_TESTING_BUILDS_URL = fake_.testing_builds_url();
    c.CA_BUNDLE = (work_ / "ca.pem").string();
    c.CHROME_BINARY = platform::locate_chrome();
    configs::set_constants(c);
    std::filesystem::create_directories(work_ / "driver");
    // Broadcasts are bound to this application, so PUT progress reaches pages connected on its
    // `/ws` route.
    WSBroadcaster::initialize(app_);
  }
  // Restores freshly built constants, so later tests do not inherit paths into the removed
  // `work_`.
  void TearDown() override { configs::set_constants(configs::build_constants()); }

  // The old driver or symlink is removed first, then the script is written and given owner
  // permissions so it can run and answer `--version`.
  void install_driver(const std::string& script) {
    const auto& driver = configs::constants().CHROMEDRIVER_PATH;
    std::filesystem::remove(driver);
    kt::write_file(driver, script);
    std::filesystem::permissions(driver, std::filesystem::perms::owner_all);
  }

  // Checks status 200 and the JSON content type. On failure it returns JSON null, so the test
  // reports and goes on instead of parsing an empty body.
  Json call(const std::string& method) {
    const auto reply = kt::http_request(server_.port(), method, "/api/setting_chromedriver");
    EXPECT_TRUE(reply && reply->status == 200);
    if (!reply || reply->status != 200) return nullptr;
    EXPECT_EQ(reply->header("Content-Type"), "application/json");
    return Json::parse(reply->body);
  }

  kt::TempDir work_;
  kt::TestPki pki_ = kt::make_test_pki();
  kt::DriverSourceFake fake_{pki_.server_cert, pki_.server_key};
  httpserver::Application app_{{{"/api/setting_chromedriver", std::make_shared<SettingChromeHandler>(kiosdeck::testing::test_services())},
                                {"/ws", WSHandler::route()}}};
  kt::ServerThread server_{app_};
};

TEST_F(SettingChromeApi, GetReportsBothVersionsAndWhetherTheDriverMustChange) {
  // No driver is installed yet: version "0", an update needed, and `system_driver` false.
  const auto none = call("GET");
  ASSERT_TRUE(none.is_object());
  const std::string browser = none["data"]["browser_version"];
  ASSERT_NE(browser, "0") << "the installed browser names its version even without a driver";
  // The major is the text before the first dot. A browser "120.0.6099.109" gives "120".
  const std::string major = browser.substr(0, browser.find('.'));
  EXPECT_EQ(none.dump(), Json({{"success", true},
                               {"data", {{"version", "0"}, {"browser_version", browser}, {"need_update", true}, {"system_driver", false}}}})
                             .dump());

  struct Case {
    std::string name;
    std::string driver_version;
    bool need_update;
  };
  const std::vector<Case> cases = {
      {"same major", major + ".0.1.2", false},
      {"older major", "92.0.4515.43", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    install_driver(driver_script(c.driver_version));
    EXPECT_EQ(call("GET"), Json({{"success", true},
                                 {"data",
                                  {{"version", c.driver_version},
                                   {"browser_version", browser},
                                   {"need_update", c.need_update},
                                   {"system_driver", false}}}}));
  }

  std::filesystem::remove(configs::constants().CHROMEDRIVER_PATH);
  // A symlink to the system driver is reported as `system_driver`. Its version must share the
  // browser's major, so this part needs a matching driver at that path.
  std::filesystem::create_symlink("/usr/bin/chromedriver", configs::constants().CHROMEDRIVER_PATH);
  const auto system = call("GET");
  EXPECT_EQ(system["data"]["system_driver"], true);
  EXPECT_EQ(system["data"]["browser_version"], browser);
  EXPECT_TRUE(system["data"]["version"].get<std::string>().starts_with(major + ".")) << system.dump();
  EXPECT_EQ(system["data"]["need_update"], false);

  const auto options = kt::http_request(server_.port(), "OPTIONS", "/api/setting_chromedriver");
  ASSERT_TRUE(options);
  // The preflight answer lists the two methods the route serves.
  EXPECT_EQ(options->header("Access-Control-Allow-Methods"), "GET, PUT");
}

TEST_F(SettingChromeApi, PutUpdatesAMismatchedDriverWithLiveProgress) {
  install_driver(driver_script("92.0.4515.43"));
  const std::string browser = call("GET")["data"]["browser_version"];
  const std::string major = browser.substr(0, browser.find('.'));
  const std::string release = major + ".0.1.2";
  // The source lists three releases but serves an archive only for `major.0.1.2`. The expected
  // answer shows the update takes it over `major.0.1.1`.
  fake_.list({"92.0.4515.43", release, major + ".0.1.1"});
  // Large enough for several progress steps.
  const auto archive = kt::zip_archive({{"chromedriver", driver_script(release)}, {"pad", std::string(200000, '\0')}});
  fake_.serve_archive(kt::DriverSourceFake::index_archive_path(release), archive);

  kt::WsClient page;
  // 101 is the protocol switch. The channel's first text is "connected", read here so the loop
  // below sees only update messages.
  ASSERT_EQ(page.connect(server_.port()), 101);
  ASSERT_EQ(page.read(), "connected");

  const auto answer = call("PUT");
  // The PUT answer's `browser_version` holds only the major, unlike GET's full version, and it has
  // no `system_driver` member.
  EXPECT_EQ(answer.dump(), Json({{"success", true},
                                 {"message", "Chromedriver berhasil diperbarui."},
                                 {"data", {{"version", release}, {"browser_version", major}, {"need_update", false}}}})
                               .dump());
  const auto after = call("GET");
  EXPECT_EQ(after["data"]["version"], release);
  EXPECT_EQ(after["data"]["need_update"], false);
  // The downloaded archive is removed once the driver is in place.
  EXPECT_FALSE(std::filesystem::exists(configs::constants().DRIVER_ARCHIVE_PATH));

  std::vector<Json> live;
  // Reads live messages until one reports the "finished" stage.
  while (live.empty() || live.back()["data"]["stage"] != "finished") {
    const auto text = page.read();
    ASSERT_TRUE(text) << "live messages: " << live.size();
    const auto message = Json::parse(*text);
    ASSERT_EQ(message["action"], "CHROMEDRIVER_UPDATE");
    live.push_back(message);
  }
  ASSERT_GE(live.size(), 3u);
  std::uint64_t received = 0;
  // Every message before the last is a download step: it carries the archive's full size as
  // `total` and a `received` count that never goes down. The last step's `received` equals the
  // archive size.
  for (std::size_t i = 0; i + 1 < live.size(); ++i) {
    const auto& data = live[i]["data"];
    EXPECT_EQ(data["stage"], "download");
    EXPECT_EQ(data["total"], archive.size());
    EXPECT_GE(data["received"].get<std::uint64_t>(), received);
    received = data["received"];
  }
  EXPECT_EQ(received, archive.size());
  EXPECT_EQ(live.back()["data"].dump(),
            Json({{"stage", "finished"}, {"success", true}, {"message", "Chromedriver berhasil diperbarui."}}).dump());
}

}  // namespace
}  // namespace kiosdeck::webhandlers
