// The WebDriver client against Debian's Chromium and ChromeDriver, on pages of a loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "pcookies/cookie_json.h"
#include "fakes/fake_http_server.h"
#include "support/test_browser.h"
#include "webdriver/webdriver_error.h"

using namespace kiosdeck::testing;
using namespace kiosdeck::webdriver;
using namespace std::chrono_literals;

namespace {

// "Halo   dunia" contains repeated spaces that rendered text collapses. #hidden is not displayed.
// #later starts disabled and is enabled after 600 ms, and a click then sets its text to "clicked".
constexpr const char* FORM_PAGE = R"(<!doctype html><html><head><title>Form</title></head><body>
<form action="/submitted" method="get"><input id="name" name="name"><button id="send" type="submit">Send</button></form>
<p id="greeting">Halo   dunia</p>
<div id="hidden" style="display:none">tersembunyi</div>
<button id="later" disabled onclick="this.textContent='clicked'">Later</button>
<script>setTimeout(() => { document.getElementById('later').disabled = false; }, 600);</script>
</body></html>)";

// One browser and one site serve every test in the suite, so each test navigates first rather than
// relying on earlier state.
class WebDriverSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new FakeHttpServer();
    site_->on("GET", "/form", FakeReply::text(200, FORM_PAGE));
    site_->on("GET", "/submitted", [](const RecordedRequest& r) {
      // The page echoes the query string into #got, so a test sees the form fields exactly as
      // submitted.
      return FakeReply::text(200, "<p id=\"got\">" + r.query() + "</p>");
    });
    site_->on("GET", "/other", FakeReply::text(200, "<title>Other</title><p>other</p>"));
    // Sets the cookie "served" for path / through a Set-Cookie header.
    site_->on("GET", "/set", FakeReply::text(200, "<p>set</p>").with_header("Set-Cookie", "served=yes; Path=/"));
    browser_ = new TestBrowser();
  }
  static void TearDownTestSuite() {
    // The browser is deleted before the site it was visiting.
    delete browser_;
    delete site_;
  }
  Session& session() { return *browser_->session; }
  std::string url(const std::string& path) { return site_->origin() + path; }

  static FakeHttpServer* site_;
  static TestBrowser* browser_;
};
FakeHttpServer* WebDriverSession::site_ = nullptr;
TestBrowser* WebDriverSession::browser_ = nullptr;

TEST_F(WebDriverSession, NavigatesAndReadsThePage) {
  session().navigate_to(url("/form"));
  EXPECT_EQ(session().current_url(), url("/form"));
  EXPECT_EQ(session().title(), "Form");
  EXPECT_EQ(session().find_element("#greeting").text(), "Halo dunia");  // rendered text
  EXPECT_TRUE(session().find_element("#greeting").is_displayed());
  EXPECT_FALSE(session().find_element("#hidden").is_displayed());
  // The form page has only the single #greeting paragraph.
  EXPECT_EQ(session().find_elements("p").size(), 1u);
  EXPECT_TRUE(session().find_elements(".none").empty());
  // Script arguments and results travel as JSON, so 2 + 3 comes back as the number 5.
  EXPECT_EQ(session().execute_script("return arguments[0] + arguments[1];", Json::array({2, 3})), 5);
  // as_argument passes the element itself into the script, which reads its id.
  EXPECT_EQ(session().execute_script("return arguments[0].id;", Json::array({session().find_element("#name").as_argument()})),
            "name");
}

TEST_F(WebDriverSession, TypesAndSubmitsWithTheEnterKey) {
  session().navigate_to(url("/form"));
  auto input = session().find_element("#name");
  input.send_keys("toko ");
  input.send_keys("ku");
  EXPECT_EQ(input.property("value"), "toko ku");
  EXPECT_EQ(input.attribute("name"), "name");
  input.clear();
  input.send_keys("kios");
  // ENTER submits the form. Waiting for #got on the result page gives the navigation time to
  // finish.
  input.send_keys(keys::ENTER);
  EXPECT_EQ(session().wait_until_clickable("#got", 5s).text(), "name=kios");
}

TEST_F(WebDriverSession, WaitsUntilAnElementIsClickable) {
  session().navigate_to(url("/form"));
  EXPECT_FALSE(session().find_element("#later").is_enabled());
  auto later = session().wait_until_clickable("#later", 5s);
  later.click();
  EXPECT_EQ(later.text(), "clicked");

  const auto started = std::chrono::steady_clock::now();
  try {
    // #hidden never becomes clickable, so the wait must end in TIMEOUT. The 3 s bound shows it
    // kept to the short timeout.
    session().wait_until_clickable("#hidden", 400ms, 100ms);
    FAIL() << "a hidden element is not clickable";
  } catch (const WebDriverError& e) {
    EXPECT_TRUE(e.is(error_code::TIMEOUT)) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(WebDriverSession, ErrorsCarryTheW3CCode) {
  session().navigate_to(url("/form"));
  struct Case {
    const char* what;
    std::function<void()> command;
    std::string_view code;
  };
  // "invalid selector" and "javascript error" are W3C error codes compared as plain strings.
  const std::vector<Case> cases = {
      {"missing element", [&] { session().find_element("#absent"); }, error_code::NO_SUCH_ELEMENT},
      {"bad selector", [&] { session().find_element("##"); }, "invalid selector"},
      {"unknown window", [&] { session().switch_to_window("no-such-handle"); }, error_code::NO_SUCH_WINDOW},
      {"script error", [&] { session().execute_script("throw new Error('boom');"); }, "javascript error"},
  };
  for (const auto& c : cases) {
    try {
      c.command();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const WebDriverError& e) {
      EXPECT_EQ(e.error(), c.code) << c.what << ": " << e.what();
      EXPECT_FALSE(e.message().empty()) << c.what;
    }
  }
}

TEST_F(WebDriverSession, ReadsAddsAndDeletesCookies) {
  session().navigate_to(url("/set"));
  // The expiry is 30 days ahead in whole seconds since the epoch, the unit it comes back in.
  const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
                          (std::chrono::system_clock::now() + std::chrono::hours(24 * 30)).time_since_epoch())
                          .count();
  session().add_cookie(kiosdeck::pcookies::cookie_from_json(Json{{"name", "added"}, {"value", "1"}, {"path", "/"}, {"expiry", expiry}}));
  auto cookies = session().all_cookies();
  std::vector<std::string> names;
  for (const auto& c : cookies) names.push_back(c["name"].get<std::string>());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"added", "served"}));
  for (const auto& c : cookies) {
    // Both cookies belong to the loopback host the site is served on.
    EXPECT_EQ(c["domain"], "127.0.0.1");
    if (c["name"] == "added") {
      EXPECT_EQ(c["expiry"], expiry);
    }
  }
  try {
    // The driver refuses a cookie for a domain other than the current page's, and this shows up as
    // a WebDriverError.
    session().add_cookie(kiosdeck::pcookies::cookie_from_json(Json{{"name", "foreign"}, {"value", "1"}, {"domain", "example.com"}}));
    ADD_FAILURE() << "a cookie of another domain was accepted";
  } catch (const WebDriverError& e) {
    EXPECT_FALSE(e.error().empty()) << e.what();
  }
  session().delete_all_cookies();
  EXPECT_TRUE(session().all_cookies().empty());
}

TEST_F(WebDriverSession, SwitchesAndClosesWindows) {
  session().navigate_to(url("/form"));
  const std::string first = session().window_handle();
  session().execute_script("window.open(arguments[0]);", Json::array({url("/other")}));
  auto handles = session().window_handles();
  ASSERT_EQ(handles.size(), 2u);
  // The order of window handles is not fixed, so the new one is whichever is not `first`.
  const std::string second = handles[0] == first ? handles[1] : handles[0];
  session().switch_to_window(second);
  EXPECT_EQ(session().window_handle(), second);
  // Polls up to 50 × 50 ms (2.5 s) for the new window to load.
  for (int i = 0; i < 50 && session().title() != "Other"; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(session().current_url(), url("/other"));
  // Closing returns the handles that remain.
  EXPECT_EQ(session().close_window(), std::vector<std::string>{first});
  try {
    session().window_handle();
    ADD_FAILURE() << "the closed window still answers";
  } catch (const WebDriverError& e) {
    EXPECT_TRUE(e.is(error_code::NO_SUCH_WINDOW)) << e.what();
  }
  // The current window is closed, so later commands need a switch to a live window.
  session().switch_to_window(first);
  EXPECT_EQ(session().current_url(), url("/form"));
}

TEST_F(WebDriverSession, AcceptsCommandsFromSeveralThreads) {
  session().navigate_to(url("/form"));
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        // Four threads each run 15 rounds of two checks, so every check must pass for 4 × 15 × 2 =
        // 120.
        if (session().execute_script("return arguments[0];", Json::array({t * 100 + i})) == t * 100 + i) ++right;
        if (!session().all_cookies().empty() || session().current_url() == url("/form")) ++right;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(right.load(), 4 * 15 * 2);
}

TEST(WebDriverQuit, CommandsAfterQuitFailWithoutReachingTheDriver) {
  // Uses its own browser, because quitting the shared one would break the rest of the suite.
  TestBrowser browser;
  browser.session->quit();
  EXPECT_TRUE(browser.session->is_quit());
  try {
    browser.session->current_url();
    FAIL();
  } catch (const WebDriverError& e) {
    EXPECT_TRUE(e.is(error_code::INVALID_SESSION_ID));
  }
}

}  // namespace
