// Browser processes and the main window against Debian's Chromium and ChromeDriver, on loopback
// seller pages; the driver's failures played by a stand-in driver and by missing files.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "pcookies/cookie_json.h"
#include "configs/constants.h"
#include "fakes/fake_http_server.h"
#include "pcookies/session_file.h"
#include "platform/process.h"
#include "process/main_process.h"
#include "process/marketplace_site.h"
#include "process/process_table.h"
#include "support/standin_driver.h"
#include "support/temp_dir.h"
#include "support/test_browser.h"

using namespace kiosdeck;
using namespace kiosdeck::testing;
using namespace std::chrono_literals;
using process::MainProcess;
using Json = nlohmann::ordered_json;

namespace {

const bool standin_driver = run_standin_driver_if_asked();

// ---- process log ----

TEST(ProcessLog, RecordsCarrySixDigitsOfMicrosecondsInUtc) {
  using std::chrono::system_clock;
  // A whole second prints six zeros. Adding 4211 µs shows the fraction zero-padded to six digits,
  // .004211, not cut to milliseconds.
  const auto whole = system_clock::from_time_t(1631583005);
  EXPECT_EQ(process::utc_timestamp(whole), "2021-09-14T01:30:05.000000Z");
  EXPECT_EQ(process::utc_timestamp(whole + std::chrono::microseconds(4211)), "2021-09-14T01:30:05.004211Z");
}

TEST(ProcessLog, HandlersGetEachRecordOnceInListOrder) {
  process::ProcessLogger logger("Profile#main");
  // With no handler in the list, logging neither fails nor records anything.
  logger.info("nobody listens");  // no handler: nothing happens

  std::vector<std::string> seen;
  // make_handler turns the lambda into a handler object that remove_handler can later find again
  // by identity.
  auto a = process::ProcessLogger::make_handler([&](const process::ProcessLogRecord& r) { seen.push_back("A " + r.type); });
  auto b = process::ProcessLogger::make_handler([&](const process::ProcessLogRecord& r) {
    seen.push_back("B " + r.type + " " + r.message);
    EXPECT_EQ(r.identity, "Profile#main");
    std::vector<std::string> keys;
    const auto json = r.to_json();
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    // The JSON is ordered, so these keys are the order in which to_json inserts the fields.
    EXPECT_EQ(keys, (std::vector<std::string>{"identity", "type", "timestamp", "message"}));
  });
  logger.set_handler(a);
  logger.set_handler(b);
  // set_handler(b) replaced the list holding a with one holding only b, and adding b again changes
  // nothing: the record reaches B exactly once and never reaches A.
  logger.add_handler(b);
  logger.result_success("masuk");
  EXPECT_EQ(seen, std::vector<std::string>{"B RESULT_SUCCESS masuk"});

  seen.clear();
  logger.add_handler(a);
  logger.log("angka", 102);
  // After a is added the list is [b, a], and each handler gets the record in that order; A prints
  // only the type.
  EXPECT_EQ(seen, (std::vector<std::string>{"B RESULT_FAILED angka", "A RESULT_FAILED"}));
  // The numeric form of log maps the number to a record type: 102 gives RESULT_FAILED, as shown
  // above, while 5 is rejected with std::invalid_argument.
  EXPECT_THROW(logger.log("x", 5), std::invalid_argument);

  logger.remove_handler(b);
  EXPECT_THROW(logger.remove_handler(b), std::invalid_argument);
  // After b is removed only a is left, so index 1 is out of range and throws; index 0 then empties
  // the list.
  EXPECT_THROW(logger.remove_handler_index(1), std::invalid_argument);
  logger.remove_handler_index(0);
  EXPECT_EQ(logger.handler_count(), 0u);

  // A failing handler stops the record there and reaches the writer.
  seen.clear();
  logger.set_handler(process::ProcessLogger::make_handler([](const process::ProcessLogRecord&) { throw std::runtime_error("h"); }));
  logger.add_handler(a);
  // The throwing handler comes first, so its exception leaves warning() and a is never called.
  EXPECT_THROW(logger.warning("w"), std::runtime_error);
  EXPECT_TRUE(seen.empty());
}

// ---- what goes back into the browser, and what a failed opening says ----

TEST(ProcessCookies, RecordsAreCutToWhatTheBrowserTakes) {
  struct Case {
    Json record;
    std::optional<Json> added;
  };
  // Expiry is cut to a whole number (the .9 is dropped, not rounded up), and a numeric string is
  // parsed. An unreadable or null expiry drops only that field, while XSRF-TOKEN, an empty value
  // or no value leaves nothing to add.
  const std::vector<Case> cases = {
      {{{"name", "a"}, {"value", "1"}, {"expiry", 1700000000.9}}, Json{{"name", "a"}, {"value", "1"}, {"expiry", 1700000000}}},
      {{{"name", "a"}, {"value", "1"}, {"expiry", "1700000000"}}, Json{{"name", "a"}, {"value", "1"}, {"expiry", 1700000000}}},
      {{{"name", "a"}, {"value", "1"}, {"expiry", "soon"}}, Json{{"name", "a"}, {"value", "1"}}},
      {{{"name", "a"}, {"value", "1"}, {"expiry", nullptr}}, Json{{"name", "a"}, {"value", "1"}}},
      {{{"name", "XSRF-TOKEN"}, {"value", "1"}}, std::nullopt},
      {{{"name", "a"}, {"value", ""}}, std::nullopt},
      {{{"name", "a"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto added = process::cookie_to_add(pcookies::cookie_from_json(c.record));
    // Both sides are compared as JSON, so a cookie added where none is expected fails, and so does
    // the reverse.
    EXPECT_EQ(added ? std::optional<Json>(pcookies::cookie_to_json(*added)) : std::nullopt, c.added) << c.record.dump();
  }
}

TEST(ProcessOpening, FailuresBecomeTheUsersMessage) {
  TempDir folder;
  TempDir used;
  // The buffer starts zeroed and gethostname may fill at most all but its last byte, so the name
  // always stays terminated.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  // A lock naming this host and this test's own pid, a process that is surely alive, marks the
  // folder as held.
  std::filesystem::create_symlink(std::string(host) + "-" + std::to_string(::getpid()), used / "SingletonLock");
  TempDir stale;
  // The same lock form with a pid that no process is expected to have, so the folder's lock is
  // stale.
  std::filesystem::create_symlink(std::string(host) + "-999999999", stale / "SingletonLock");
  const std::string in_use = process::PROFILE_IN_USE_DRIVER_TEXT;
  struct Case {
    const char* code;
    std::string message;
    std::filesystem::path folder;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"invalid argument", in_use, folder.path(), process::PROFILE_IN_USE_MESSAGE},
      {"invalid argument", in_use.substr(0, in_use.size() - 1) + "R", folder.path(), process::DRIVER_ERROR_MESSAGE},
      {"session not created", "session not created: Chrome instance exited", used.path(), process::PROFILE_IN_USE_MESSAGE},
      {"session not created", "session not created: Chrome instance exited", stale.path(), process::DRIVER_VERSION_MESSAGE},
      {"session not created", STANDIN_REFUSAL, used.path(), process::DRIVER_VERSION_MESSAGE},
      {"unknown error", "cannot find Chrome binary", folder.path(), process::DRIVER_ERROR_MESSAGE},
      {"", "Can not connect to the Service", used.path(), process::DRIVER_ERROR_MESSAGE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(process::open_failure_message(webdriver::WebDriverError(c.code, c.message), c.folder), c.expected)
        << c.code << ": " << c.message;
}

// ---- which pages a profile's session is captured from ----

TEST(MarketplaceSite, PagesOfTheProfilesOwnMarketplaceOnly) {
  struct Case {
    std::vector<std::string> origins;
    std::string page;
    bool shows;
  };
  const std::vector<std::string> shopee = {"https://seller.shopee.co.id"};
  const std::vector<std::string> bukalapak = {"https://seller.bukalapak.com", "https://www.bukalapak.com",
                                              "https://accounts.bukalapak.com"};
  const std::vector<std::string> loopback = {"http://127.0.0.1:4100"};
  // One origin stands for its whole marketplace domain and every subdomain. Host case, a trailing
  // dot, credentials and the port are all ignored. Hosts that only share a suffix without a dot,
  // hosts that carry the domain as a prefix, a domain mentioned in a query, and non-web schemes
  // never match.
  const std::vector<Case> cases = {
      {shopee, "https://seller.shopee.co.id/portal/sale", true},
      {shopee, "https://accounts.shopee.co.id/seller/login?next=x", true},
      {shopee, "https://shopee.co.id/", true},
      {shopee, "https://SELLER.Shopee.co.id./", true},
      {shopee, "http://user:pw@seller.shopee.co.id:8443/x", true},
      {shopee, "https://shopee.com/", false},
      {shopee, "https://tokopedia.co.id/", false},  // the parent is never widened to co.id
      {shopee, "https://evilshopee.co.id/", false},
      {shopee, "https://seller.shopee.co.id.evil.com/", false},
      {shopee, "https://www.google.com/?q=seller.shopee.co.id", false},
      {shopee, "about:blank", false},
      {shopee, "data:text/html,<p>seller.shopee.co.id</p>", false},
      {shopee, "chrome://settings/", false},
      {bukalapak, "https://accounts.bukalapak.com/login", true},
      {bukalapak, "https://bukalapak.com/", true},
      {bukalapak, "https://seller.shopee.co.id/", false},
      // Loopback stand-ins: the host itself, whatever the port, and nothing around it.
      {loopback, "http://127.0.0.1:4100/", true},
      {loopback, "http://127.0.0.1:5200/other", true},
      {loopback, "http://localhost:4100/", false},
      {loopback, "http://0.0.1:4100/", false},
      {{"http://localhost:4100"}, "http://localhost:9/", true},
      {{"http://localhost:4100"}, "http://127.0.0.1:4100/", false},
      {{"http://[::1]:4100"}, "http://[::1]:80/", true},
      {{}, "https://seller.shopee.co.id/", false},
  };
  // An empty origin list matches no page, as its case shows.
  for (const auto& c : cases)
    EXPECT_EQ(process::MarketplaceSite::of_origins(c.origins).shows(c.page), c.shows)
        << c.page << " against " << (c.origins.empty() ? "nothing" : c.origins.front());
  // A marketplace type of_type does not know shows no page at all.
  EXPECT_FALSE(process::MarketplaceSite::of_type("lazada").shows("https://seller.shopee.co.id/"));
}

// ---- the window, on a real browser ----

// A seller page that sets a cookie of its own on every visit.
constexpr const char* SELLER_PAGE =
    "<!doctype html><title>seller</title><script>document.cookie = 'fromjs=' + Date.now() + '; path=/';</script>";

class MainWindow : public ::testing::Test {
 protected:
  // The servers and the temporary folder live for the whole suite; the tests run in the order
  // written and build on the window, profile and capture state the earlier ones leave.
  static void SetUpTestSuite() {
    shopee_ = new FakeHttpServer();
    bukalapak_ = new FakeHttpServer();
    for (auto* site : {shopee_, bukalapak_}) {
      site->on("GET", "/", FakeReply::text(200, SELLER_PAGE));
      site->on("GET", "/deep", FakeReply::text(200, "<title>deep</title>"));
      site->on("GET", "/favicon.ico", FakeReply::text(404, ""));
    }
    // The seller logs out: the site ends its cookies.
    shopee_->on("GET", "/bye", FakeReply::text(200, "<title>bye</title><script>"
                                                    "for (const c of document.cookie.split('; ')) document.cookie = "
                                                    "c.split('=')[0] + '=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/';"
                                                    "</script>"));
    shopee_->on("GET", "/slow", FakeReply::text(200, "<title>slow</title>").after(1200ms));
    // This route is registered after the loop's route for "/".
    // ProfileWithoutSessionFileShowsTheSellerWithoutCookies expects an empty cookie jar, so it
    // depends on this page setting no cookie.
    bukalapak_->on("GET", "/", FakeReply::text(200, "<title>bukalapak</title>"));
    temp_ = new TempDir();
    extra_args_ = new ScopedEnv(process::EXTRA_ARGS_VARIABLE, std::string(TEST_BROWSER_ARGS));
    configs::Constants c = configs::build_constants();
    c.CHROME_PROFILES_DIR = temp_->path() / "Chrome";
    c.SESSIONS_PATH = temp_->path() / "Sessions";
    c.CHROMEDRIVER_PATH = "/usr/bin/chromedriver";
    c.CHROME_BINARY = "/usr/bin/chromium";
    c.SHOPEE_SELLER_ORIGIN = shopee_->origin();
    // Naming bukalapak's server by localhost gives it a host different from the shopee server's,
    // because loopback hosts are compared exactly, whatever the port.
    c.BUKALAPAK_SELLER_ORIGIN = "http://localhost:" + std::to_string(bukalapak_->port());
    // The sessions folder must exist before save writes session files into it.
    std::filesystem::create_directories(c.SESSIONS_PATH);
    configs::set_constants(c);
  }
  static void TearDownTestSuite() {
    // The window is shut down before the servers and the folder holding its profile are deleted.
    MainProcess::shutdown();
    delete extra_args_;
    delete shopee_;
    delete bukalapak_;
    delete temp_;
  }
  void use_driver(const std::filesystem::path& driver) {
    // Copies the current constants so that only the driver path changes.
    auto c = configs::constants();
    c.CHROMEDRIVER_PATH = driver;
    configs::set_constants(c);
  }
  static std::filesystem::path file(int id) { return MainProcess::session_file(id); }
  static database::Profile row(int id, const char* type) {
    database::Profile profile;
    profile.Id = id;
    profile.Type = type;
    return profile;
  }
  // The default domain is the shopee server's loopback host, so saved cookies apply to its pages.
  static void save(int id, std::vector<std::pair<std::string, std::string>> cookies, const std::string& domain = "127.0.0.1") {
    pcookies::CookieList list;
    for (auto& [name, value] : cookies)
      list.push_back(pcookies::cookie_from_json(Json{{"domain", domain}, {"name", name}, {"path", "/"}, {"value", value}}));
    pcookies::save_cookies(file(id), list);
  }
  static std::vector<std::string> names_in(int id) {
    std::vector<std::string> names;
    for (const auto& c : pcookies::read_cookies(file(id))) names.push_back(c["name"].get<std::string>());
    // Sorted so the comparisons do not depend on the order the session file keeps.
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string cookie_value(int id, const std::string& name) {
    for (const auto& c : pcookies::read_cookies(file(id)))
      if (c["name"] == name) return c["value"].get<std::string>();
    // An absent cookie and an empty value both give "".
    return "";
  }
  // Paths the site served since the last clear, favicons left out.
  static std::vector<std::string> served(FakeHttpServer& site) {
    // Favicon requests are left out because the browser makes them on its own timing.
    std::vector<std::string> paths;
    for (const auto& p : site.paths())
      if (p != "/favicon.ico") paths.push_back(p);
    return paths;
  }

  static FakeHttpServer* shopee_;
  static FakeHttpServer* bukalapak_;
  static TempDir* temp_;
  static ScopedEnv* extra_args_;
};
FakeHttpServer* MainWindow::shopee_ = nullptr;
FakeHttpServer* MainWindow::bukalapak_ = nullptr;
TempDir* MainWindow::temp_ = nullptr;
ScopedEnv* MainWindow::extra_args_ = nullptr;

// The driver service exists only from the first browser on; these run before any.
TEST_F(MainWindow, DriverFailuresBeforeAnyBrowser) {
  // No driver service exists yet, so stopping reports false.
  EXPECT_FALSE(process::stop_service());

  // A driver path that does not exist fails with the generic driver message, and nothing is added
  // to the table.
  use_driver(temp_->path() / "driver" / "chromedriver");
  try {
    MainProcess::create_process();
    FAIL() << "opened without a driver";
  } catch (const process::CustomException& e) {
    EXPECT_STREQ(e.what(), process::DRIVER_ERROR_MESSAGE);
  }
  EXPECT_EQ(process::get_process("Profile#main"), nullptr);

  {
    ScopedEnv mode(STANDIN_DRIVER_VARIABLE, std::string("reject"));
    use_driver(std::filesystem::read_symlink("/proc/self/exe"));
    try {
      MainProcess::create_process();
      FAIL() << "opened on a driver for another version";
    } catch (const process::CustomException& e) {
      EXPECT_STREQ(e.what(), process::DRIVER_VERSION_MESSAGE);
    }
  }
  EXPECT_EQ(process::get_process("Profile#main"), nullptr);
  EXPECT_TRUE(process::stop_service());
  // The real driver is restored for every later test.
  use_driver("/usr/bin/chromedriver");
}

TEST_F(MainWindow, SwitchLoadsTheSessionAndCaptureWritesTheWindowsCookies) {
  // The XSRF-TOKEN cookie is saved only to show that it is filtered out before it reaches the
  // browser.
  save(1, {{"saved", "one"}, {"XSRF-TOKEN", "never"}});
  auto item = MainProcess::create_process();
  // A second opening while the browser still answers returns the same shared item, with no new
  // browser.
  EXPECT_EQ(process::create_process("Profile#main"), item);  // still answers: the same window
  shopee_->clear_records();
  MainProcess::switch_profile(row(1, "shopee"));
  EXPECT_EQ(MainProcess::active_profile_id(), 1);

  // The session's cookies reached the seller, the XSRF token did not.
  const auto requests = shopee_->requests();
  ASSERT_FALSE(requests.empty());
  // The last request the seller received is the one the switch made with the loaded cookies.
  const auto cookie = requests.back().header("Cookie").value_or("");
  EXPECT_NE(cookie.find("saved=one"), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find("XSRF-TOKEN"), std::string::npos) << cookie;

  // The capture thread writes what the page set.
  std::filesystem::remove(file(1));
  MainProcess::request_capture_tick();
  // Waits for up to 200 × 20 ms = 4 s until the capture has finished and the file has been written
  // again.
  for (int i = 0; i < 200 && (MainProcess::capture_running() || !std::filesystem::exists(file(1))); ++i)
    std::this_thread::sleep_for(20ms);
  // "fromjs" is set by the page's own script and "saved" came from the session, so the capture
  // wrote what the browser now holds.
  EXPECT_EQ(names_in(1), (std::vector<std::string>{"fromjs", "saved"}));

  // With capture off nothing is written, though a profile is active.
  std::filesystem::remove(file(1));
  MainProcess::set_capture_cookies(false);
  MainProcess::do_capture_cookies();
  EXPECT_FALSE(std::filesystem::exists(file(1)));
  // Capture is turned back on for the tests that follow.
  MainProcess::set_capture_cookies(true);
}

TEST_F(MainWindow, APageOfTheSellerIsNotLeftBeforeTheCookiesAreReplaced) {
  save(1, {{"saved", "again"}});
  // The window is left on an inner seller page before the switch.
  MainProcess::process_item()->driver().navigate_to(shopee_->origin() + "/deep");
  shopee_->clear_records();
  MainProcess::switch_profile(row(1, "shopee"));
  // The page is reloaded with the profile's cookies, then the main page shown.
  EXPECT_EQ(served(*shopee_), (std::vector<std::string>{"/deep", "/"}));
  EXPECT_EQ(MainProcess::process_item()->driver().current_url(), shopee_->origin() + "/");
}

TEST_F(MainWindow, ProfileWithoutSessionFileShowsTheSellerWithoutCookies) {
  std::filesystem::remove(file(2));
  bukalapak_->clear_records();
  MainProcess::switch_profile(row(2, "bukalapak"));
  EXPECT_EQ(MainProcess::active_profile_id(), 2);
  for (const auto& r : bukalapak_->requests()) EXPECT_FALSE(r.header("Cookie")) << r.path;
  EXPECT_TRUE(MainProcess::process_item()->driver().all_cookies().empty());
  EXPECT_EQ(MainProcess::process_item()->driver().current_url(), MainProcess::main_url("bukalapak") + "/");
}

// Three rounds give the two switches and the interleaved ticks several chances to overlap.
TEST_F(MainWindow, ConcurrentSwitchesNeverMixTwoProfilesCookies) {
  for (int round = 0; round < 3; ++round) {
    save(1, {{"who", "one"}});
    save(4, {{"who", "four"}});
    std::int64_t shown_a = 0, shown_b = 0;
    std::thread a([&] { shown_a = MainProcess::switch_profile(row(1, "shopee")); });
    std::thread b([&] { shown_b = MainProcess::switch_profile(row(4, "shopee")); });
    // Ticks keep coming while both switch.
    for (int i = 0; i < 20; ++i) {
      MainProcess::do_capture_cookies();
      std::this_thread::sleep_for(10ms);
    }
    a.join();
    b.join();
    // Each switch answers the profile it showed, whichever ended last.
    EXPECT_EQ(shown_a, 1);
    EXPECT_EQ(shown_b, 4);
    // After both switches, a final tick writes only the active profile's file. Each file must
    // still hold its own "who", so no tick wrote one profile's cookies into the other's file.
    MainProcess::do_capture_cookies();
    EXPECT_EQ(cookie_value(1, "who"), "one") << "round " << round;
    EXPECT_EQ(cookie_value(4, "who"), "four") << "round " << round;
  }
}

TEST_F(MainWindow, CaptureWritesOnlyWhileTheWindowShowsTheProfilesMarketplace) {
  save(1, {{"saved", "one"}});
  MainProcess::switch_profile(row(1, "shopee"));
  auto& driver = MainProcess::process_item()->driver();
  const std::string shopee = shopee_->origin();
  const std::string other = MainProcess::main_url("bukalapak");  // localhost: another marketplace's host
  struct Case {
    std::string page;
    std::optional<std::vector<std::string>> written;  // the names then in the file; nothing: untouched
  };
  const std::vector<Case> cases = {
      {other + "/", std::nullopt},
      {"about:blank", std::nullopt},
      {"data:text/html,<title>elsewhere</title>", std::nullopt},
      {shopee + "/deep", std::vector<std::string>{"fromjs", "saved"}},
      // A log-out on the marketplace's own page is a session too: an empty one.
      {shopee + "/bye", std::vector<std::string>{}},
  };
  // A fresh "mark" is saved before every tick: if it is still the only name afterwards, the tick
  // left the file untouched; any other content means the tick wrote it.
  for (const auto& c : cases) {
    driver.navigate_to(c.page);
    save(1, {{"mark", "before the tick"}});
    MainProcess::do_capture_cookies();
    EXPECT_EQ(names_in(1), c.written.value_or(std::vector<std::string>{"mark"})) << c.page;
  }
}

TEST_F(MainWindow, ASwitchLeavesNoCookieOfThePreviousProfileOnAnyHost) {
  save(1, {{"who", "one"}});
  save(4, {{"who", "four"}});
  MainProcess::switch_profile(row(1, "shopee"));
  auto& driver = MainProcess::process_item()->driver();
  // The first profile's cookie of another host, as an accounts page would leave it.
  const std::string other = MainProcess::main_url("bukalapak");
  driver.navigate_to(other + "/deep");
  // With no domain given, the cookie belongs to the current host, the other marketplace's
  // localhost, and not to the shopee host.
  driver.add_cookie(pcookies::cookie_from_json(Json{{"name", "previous"}, {"value", "one"}, {"path", "/"}}));
  ASSERT_EQ(driver.all_cookies().size(), 1u);

  EXPECT_EQ(MainProcess::switch_profile(row(4, "shopee")), 4);
  EXPECT_EQ(cookie_value(4, "who"), "four");
  driver.navigate_to(other + "/deep");
  // Returning to the same host after the switch shows that the switch cleared cookies on every
  // host, not only on the marketplace's own.
  EXPECT_EQ(driver.all_cookies(), pcookies::CookieList{}) << "the previous profile's cookie of another host is gone";
}

TEST_F(MainWindow, ATickThatReadTheBrowserBeforeAChangeWritesNothing) {
  MainProcess::switch_profile(row(1, "shopee"));
  std::filesystem::remove(file(1));
  auto& driver = MainProcess::process_item()->driver();
  shopee_->clear_records();
  // The slow page answers after 1200 ms, which keeps the browser busy while the tick below waits
  // for it.
  std::thread slow([&] { driver.navigate_to(shopee_->origin() + "/slow"); });
  // Waits for up to 2 s until the slow request has reached the server, so the browser is surely
  // busy.
  for (int i = 0; i < 200 && served(*shopee_).empty(); ++i) std::this_thread::sleep_for(10ms);
  // The tick takes the active profile now, then waits for the browser behind the slow page.
  std::thread tick([] { MainProcess::do_capture_cookies(); });
  std::this_thread::sleep_for(300ms);
  MainProcess::set_capture_cookies(false);
  // Turning capture off and on again while the tick waits counts as a change, even though capture
  // ends up on, and the waiting tick then writes nothing.
  MainProcess::set_capture_cookies(true);
  tick.join();
  slow.join();
  EXPECT_FALSE(std::filesystem::exists(file(1))) << "capture was off while the tick read the browser";
  MainProcess::do_capture_cookies();
  EXPECT_TRUE(std::filesystem::exists(file(1))) << "the next tick writes again";
}

TEST_F(MainWindow, AHungPageHoldsUpNeitherTheWindowsStateNorTheShutdown) {
  MainProcess::switch_profile(row(1, "shopee"));
  save(1, {{"mark", "before the hang"}});
  // A page of the seller's host that never finishes loading, until its server goes.
  auto hung = std::make_unique<FakeHttpServer>();
  // The reply is held for 120 s, far longer than the test runs, so the page only ends when the
  // server is destroyed.
  hung->on("GET", "/", FakeReply::text(200, "<title>never</title>").after(120s));
  auto& driver = MainProcess::process_item()->driver();
  std::thread loading([&driver, url = hung->origin() + "/"] {
    try {
      // The navigation may fail once the server goes away; the failure is swallowed so the thread
      // always ends and can be joined.
      driver.navigate_to(url);
    } catch (const std::exception&) {
    }
  });
  for (int i = 0; i < 200 && hung->paths().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(hung->paths().empty());

  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  auto tick = std::async(std::launch::async, [] { MainProcess::do_capture_cookies(); });
  std::this_thread::sleep_for(200ms);
  // The state is read and changed at once while the tick waits for the browser.
  auto took = [](auto&& action) {
    const auto start = Clock::now();
    action();
    return Clock::now() - start;
  };
  // Reading the status and setting capture both answer within 500 ms while the tick is still
  // waiting on the browser.
  EXPECT_LT(took([] { (void)MainProcess::status(); }), 500ms);
  EXPECT_LT(took([] { MainProcess::set_capture_cookies(true); }), 500ms);
  // Closing (the shutdown's part) does not wait for the page either.
  auto closing = std::async(std::launch::async, [] { MainProcess::close_process(); });

  // The tick gives up after its short time-out and writes nothing.
  ASSERT_EQ(tick.wait_for(MainProcess::CAPTURE_COMMAND_TIMEOUT + 3s), std::future_status::ready);
  EXPECT_LT(Clock::now() - started, MainProcess::CAPTURE_COMMAND_TIMEOUT + 2s);
  // The tick gave up, so the file still holds only the mark saved before the hang.
  EXPECT_EQ(names_in(1), std::vector<std::string>{"mark"});
  EXPECT_EQ(closing.wait_for(process::ProcessItem::CLOSE_TIMEOUT + 2s), std::future_status::ready);
  hung.reset();  // the page load ends, and the browser carries out what it was asked meanwhile
  loading.join();
  closing.wait();
  // The next use opens the window again, once the old browser has let go of the folder.
  MainProcess::process_item()->driver().quit();
  const auto folder = configs::constants().CHROME_PROFILES_DIR / "Profile#main";
  // Waits for up to 200 × 50 ms = 10 s for the folder's SingletonLock to vanish before opening the
  // window again.
  for (int i = 0; i < 200 && std::filesystem::is_symlink(folder / "SingletonLock"); ++i) std::this_thread::sleep_for(50ms);
  MainProcess::create_process();
  EXPECT_EQ(MainProcess::switch_profile(row(1, "shopee")), 1);
}

TEST_F(MainWindow, AnAutoLoginJobHasTheWindowToItself) {
  // The claim is engaged only while no other job holds the window.
  auto claim = MainProcess::claim_auto_login();
  ASSERT_TRUE(claim);
  EXPECT_FALSE(MainProcess::claim_auto_login()) << "one job at a time";
  EXPECT_TRUE(MainProcess::status().auto_login_running);
  EXPECT_THROW(MainProcess::switch_profile(row(1, "shopee")), process::WindowInUse);

  // However the job ends, capture is on again and the window free.
  try {
    // The claim is moved into a local, so leaving this block through the exception ends the job.
    // The moved-from claim left in claim no longer counts as running, and the job's end turns
    // capture back on.
    const auto job = std::move(*claim);
    MainProcess::set_capture_cookies(false);
    throw std::runtime_error("the job failed outside its profiles");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(MainProcess::capture_cookies());
  EXPECT_FALSE(MainProcess::auto_login_running());

  // A switch that waits for the window gives up as soon as a job is claimed.
  std::optional<MainProcess::WindowUse> held(MainProcess::use_window());
  auto waiting = std::async(std::launch::async, [] { MainProcess::switch_profile(row(1, "shopee")); });
  EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << "it waits while another switch runs";
  auto second = MainProcess::claim_auto_login();
  ASSERT_TRUE(second);
  // Claiming the job wakes the waiting switch within 2 s, and it throws WindowInUse instead of
  // waiting on.
  ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
  EXPECT_THROW(waiting.get(), process::WindowInUse);
  held.reset();
  second.reset();
  EXPECT_EQ(MainProcess::switch_profile(row(1, "shopee")), 1);
}

TEST_F(MainWindow, WindowClosedByTheUserIsReopenedOnTheSameFolder) {
  MainProcess::switch_profile(row(1, "shopee"));
  auto item = MainProcess::process_item();
  // Closing the browser's only window ends the browser itself.
  item->driver().close_window();  // the only window: the browser ends
  const auto before = pcookies::read_cookies(file(1));
  // The file is dated back one hour, so any rewrite would show as a changed time even within the
  // file system's time resolution.
  std::filesystem::last_write_time(file(1), std::filesystem::file_time_type::clock::now() - 1h);
  const auto stamp = std::filesystem::last_write_time(file(1));
  // A tick on the dead browser leaves the file and its time untouched, and the active profile
  // stays set.
  MainProcess::do_capture_cookies();
  EXPECT_EQ(std::filesystem::last_write_time(file(1)), stamp);
  EXPECT_EQ(MainProcess::active_profile_id(), 1);  // stays set

  // The table no longer returns the dead browser, so the next opening starts a new item on the
  // same folder.
  EXPECT_EQ(process::get_process("Profile#main"), nullptr);
  auto reopened = MainProcess::create_process();
  EXPECT_NE(reopened, item);
  EXPECT_TRUE(reopened->is_valid_process());
  MainProcess::switch_profile(row(1, "shopee"));
  EXPECT_EQ(MainProcess::active_profile_id(), 1);
}

TEST_F(MainWindow, AChromeOnTheWindowsFolderIsReportedAsInUse) {
  MainProcess::close_process();
  EXPECT_EQ(process::get_process("Profile#main"), nullptr);
  const auto folder = configs::constants().CHROME_PROFILES_DIR / "Profile#main";
  // Waits for up to 100 × 50 ms = 5 s until the closed browser has released the folder's lock.
  for (int i = 0; i < 100 && std::filesystem::is_symlink(folder / "SingletonLock"); ++i) std::this_thread::sleep_for(50ms);

  auto other = platform::ChildProcess::start({"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                              "--no-first-run", "--disable-background-networking",
                                              "--user-data-dir=" + folder.string(), "about:blank"});
  ASSERT_TRUE(other);
  // Waits for up to 10 s until the outside Chromium has taken the folder's SingletonLock, so the
  // opening below finds the folder in use.
  for (int i = 0; i < 200 && !std::filesystem::is_symlink(folder / "SingletonLock"); ++i) std::this_thread::sleep_for(50ms);
  try {
    MainProcess::create_process();
    FAIL() << "opened a second browser on a folder in use";
  } catch (const process::CustomException& e) {
    EXPECT_STREQ(e.what(), process::PROFILE_IN_USE_MESSAGE);
  }
  // The outside browser is stopped so the folder is free for anything that runs after this test.
  other->stop();
}

}  // namespace
