// The three log-in flows in the real Chromium through the real ChromeDriver, against loopback
// log-in pages. Outcomes that end quickly run on the real clock; the long waits (time-outs,
// verification and one-time-code pauses) run on a virtual clock, with the user's actions in the
// window scheduled at virtual moments.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "automation/bukalapak_automation.h"
#include "automation/shopee_automation.h"
#include "automation/tokopedia_automation.h"
#include "configs/constants.h"
#include "fakes/login_pages_fake.h"
#include "support/temp_dir.h"
#include "unit/automation_browser.h"
#include "unit/automation_virtual_clock.h"

namespace kiosdeck::automation {
namespace {

using namespace std::chrono_literals;
using kiosdeck::testing::BukalapakLoginFake;
using kiosdeck::testing::ShopeeLoginFake;
using kiosdeck::testing::TokopediaLoginFake;
using Line = std::pair<std::string, std::string>;  // type, message

// Virtual time runs against a real page: a page that a busy machine loads late costs one or two
// one-second polls more. The exact counting of polls is pinned where no page load is involved
// (automation_polling_test and the waits below).
void expect_elapsed(const testing::VirtualClock& clock, std::chrono::milliseconds expected) {
  // The lower bound is exact and the upper one allows two extra polls: for an expected 42 s,
  // anything from 42 s to 44 s passes.
  EXPECT_GE(clock.elapsed(), expected);
  EXPECT_LE(clock.elapsed(), expected + 2s);
}

// The fakes and the browser window are built once for the whole suite and held in static raw
// pointers; the window is deleted before the fakes.
class AutomationFlows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shopee_ = new ShopeeLoginFake();
    bukalapak_ = new BukalapakLoginFake();
    tokopedia_ = new TokopediaLoginFake();
    // A copy of the default constants with the three origins pointed at the loopback fakes,
    // installed globally before any flow reads them.
    configs::Constants constants = configs::build_constants();
    constants.SHOPEE_SELLER_ORIGIN = shopee_->origin();
    constants.BUKALAPAK_ACCOUNTS_ORIGIN = bukalapak_->origin();
    constants.TOKOPEDIA_WEB_ORIGIN = tokopedia_->origin();
    configs::set_constants(constants);
    // The second value beside each password selects the outcome the tests below expect from that
    // account.
    shopee_->add_account("seller@toko.id", {"rahasia-1", "ok"});
    shopee_->add_account("alert@toko.id", {"rahasia-1", "alert"});
    shopee_->add_account("field@toko.id", {"rahasia-1", "form-error"});
    shopee_->add_account("link@toko.id", {"rahasia-1", "verify-link"});
    shopee_->add_account("otp@toko.id", {"rahasia-1", "verify-otp"});
    bukalapak_->add_account("pelapak", {"rahasia-2", "ok"});
    bukalapak_->add_account("pelapak-sms", {"rahasia-2", "sms"});
    bukalapak_->add_account("pelapak-otp", {"rahasia-2", "otp"});
    bukalapak_->add_account("pelapak-both", {"rahasia-2", "otp-and-password"});
    tokopedia_->add_account("penjual@toko.id", {"rahasia-3", "ok"});
    tokopedia_->add_account("sms@toko.id", {"rahasia-3", "sms"});
    tokopedia_->add_account("auth@toko.id", {"rahasia-3", "authenticator"});
    // A phone-number user name, used by TokopediaCodeSteps, where the flow submits no password.
    tokopedia_->add_account("08123456789", {"rahasia-3", "sms-first"});
    // Created after the constants are set, so the browser exists only once the origins point at
    // the fakes.
    window_ = new testing::TestWindow();
  }
  static void TearDownTestSuite() {
    delete window_;
    delete shopee_;
    delete bukalapak_;
    delete tokopedia_;
  }

  // Every fake runs on 127.0.0.1, so one page of theirs reaches the cookies of all of them.
  void SetUp() override {
    // Cookie deletion only reaches the current page's site, so a fake page is opened first;
    // about:blank then gives every flow a start page none of the fakes serves, and clear() drops
    // the previous test's lines.
    driver().navigate_to(shopee_->origin() + "/account/signin");
    driver().delete_all_cookies();
    driver().navigate_to("about:blank");
    window_->clear();
  }

  // Every test and every scheduled action drives this one shared browser through the suite's
  // ProcessItem.
  static webdriver::Session& driver() { return window_->process->driver(); }
  static const std::shared_ptr<process::ProcessItem>& process() { return window_->process; }
  std::vector<Line> lines() const { return window_->lines(); }
  // An ASSERT inside this helper only returns from the helper; the calling test goes on with its
  // own checks.
  static void expect_framed(const std::vector<Line>& lines, const std::string& first) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), Line("INFO", first));
    int results = 0;
    // Each bool adds 0 or 1, so `results` counts the closing lines wherever they appear.
    for (const auto& [type, message] : lines) results += type == "RESULT_SUCCESS" || type == "RESULT_FAILED";
    EXPECT_EQ(results, 1) << "exactly one closing line";
    EXPECT_TRUE(lines.back().first == "RESULT_SUCCESS" || lines.back().first == "RESULT_FAILED") << "and it is the last";
  }
  // Looks only at the cookies the current page can see.
  static bool has_cookie(const std::string& name) {
    for (const auto& cookie : driver().all_cookies())
      if (cookie.name() == name) return true;
    return false;
  }

  // static inline lets these be defined in the class without a separate definition elsewhere.
  static inline ShopeeLoginFake* shopee_ = nullptr;
  static inline BukalapakLoginFake* bukalapak_ = nullptr;
  static inline TokopediaLoginFake* tokopedia_ = nullptr;
  static inline testing::TestWindow* window_ = nullptr;
};

// `result` is compared with true and false here; other tests also compare a LoginResult with
// std::nullopt.
struct FlowCase {
  std::string username;
  std::string password;
  LoginResult result;
  Line last;
};

// TEST_F runs SetUp once, so the loop calls it again for each case to reset cookies and collected
// lines.
TEST_F(AutomationFlows, ShopeeOutcomesOfTheSignInForm) {
  const FlowCase cases[] = {
      {"seller@toko.id", "rahasia-1", true, {"RESULT_SUCCESS", "Success: Login berhasil."}},
      {"seller@toko.id", "salah", false, {"RESULT_FAILED", std::string("Gagal: ") + ShopeeLoginFake::LOGIN_ERROR}},
      {"alert@toko.id", "rahasia-1", false, {"RESULT_FAILED", "Gagal: Terlalu banyak percobaan"}},
      {"field@toko.id", "rahasia-1", false, {"RESULT_FAILED", "Gagal: Nomor telepon tidak valid"}},
      {"otp@toko.id", "rahasia-1", false, {"RESULT_FAILED", "Gagal capture OTP: Verifikasi dengan OTP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.username + " / " + c.password);
    SetUp();
    driver().navigate_to(shopee_->origin() + "/");
    // Counted before the call, so each case checks for exactly one new submission whatever earlier
    // tests submitted.
    const std::size_t before = shopee_->submitted().size();
    EXPECT_EQ(ShopeeAutomation(process()).do_login(c.username, c.password), c.result);
    const auto got = lines();
    expect_framed(got, "Memulai Auto Login Shopee...");
    // At least the opening line, the processing line and the closing line.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[1], Line("INFO", "Memproses login dengan username " + c.username + "..."));
    EXPECT_EQ(got.back(), c.last);
    const auto submitted = shopee_->submitted();
    ASSERT_EQ(submitted.size(), before + 1);
    EXPECT_EQ(submitted.back().password, c.password);
    // The form's remember field must arrive as "1".
    EXPECT_EQ(submitted.back().remember, "1") << "the keep-me-signed-in box is ticked";
  }
}

// Starting on the completion page, the flow ends at once with its WARNING line: nothing new is
// submitted and the cookie is still there.
TEST_F(AutomationFlows, ShopeeAlreadyLoggedInKeepsItsCookies) {
  driver().navigate_to(shopee_->completion_url("seller@toko.id"));
  const std::size_t before = shopee_->submitted().size();
  EXPECT_EQ(ShopeeAutomation(process()).do_login("seller@toko.id", "rahasia-1"), true);
  EXPECT_EQ(lines(), (std::vector<Line>{{"INFO", "Memulai Auto Login Shopee..."},
                                        {"WARNING", "- Profile sudah dalam posisi login!"},
                                        {"RESULT_SUCCESS", "Selesai!"}}));
  EXPECT_TRUE(has_cookie(shopee_->cookie_name()));
  EXPECT_EQ(shopee_->submitted().size(), before);
}

// From about:blank the flow looks 31 times, pausing one virtual second each time (31 pauses, 31
// s), before the closing line.
TEST_F(AutomationFlows, ShopeeUnknownPageIsATriggerErrorAfter31Lookups) {
  testing::VirtualClock clock;
  EXPECT_EQ(ShopeeAutomation(process(), clock).do_login("seller@toko.id", "rahasia-1"), false);
  EXPECT_EQ(lines(), (std::vector<Line>{{"INFO", "Memulai Auto Login Shopee..."}, {"RESULT_FAILED", "Trigger Error!"}}));
  EXPECT_EQ(clock.pauses(), 31);
  EXPECT_EQ(clock.elapsed(), 31s);
}

// The scheduled navigation fires when virtual time reaches 42 s, while the flow is in its
// verification wait.
TEST_F(AutomationFlows, ShopeeLinkVerificationFinishedByTheUserWithinTheMinute) {
  testing::VirtualClock clock;
  driver().navigate_to(shopee_->origin() + "/");
  // 2 s before the button, then the user finishes 40 s into the verification wait.
  clock.at(42s, [this] { driver().navigate_to(shopee_->completion_url("link@toko.id")); });
  EXPECT_EQ(ShopeeAutomation(process(), clock).do_login("link@toko.id", "rahasia-1"), true);
  EXPECT_EQ(lines(), (std::vector<Line>{
                         {"INFO", "Memulai Auto Login Shopee..."},
                         {"INFO", "Memproses login dengan username link@toko.id..."},
                         {"WARNING", "Membutuhkan verifikasi akun"},
                         {"WARNING", "- Harap melakukan verifikasi sampai muncul halaman Seller Shopee yang sudah login."},
                         {"WARNING", "- Kemudian biarkan kiosdeck untuk melanjutkan proses"},
                         {"WARNING", "Menunggu 60 detik..."},
                         {"WARNING", "Melanjutkan ke proses selanjutnya"},
                         {"RESULT_SUCCESS", "Success: Login berhasil."},
                     }));
  expect_elapsed(clock, 42s);  // success at the first lookup after the account box appeared
}

// No action is scheduled: do_login still returns true while the closing line is RESULT_FAILED, and
// the test checks both.
TEST_F(AutomationFlows, ShopeeLinkVerificationLeftUndoneStillAsksForARefresh) {
  testing::VirtualClock clock;
  driver().navigate_to(shopee_->origin() + "/");
  EXPECT_EQ(ShopeeAutomation(process(), clock).do_login("link@toko.id", "rahasia-1"), true);
  const auto got = lines();
  expect_framed(got, "Memulai Auto Login Shopee...");
  EXPECT_EQ(got.back(), Line("RESULT_FAILED", "Gagal: Akun Belum diverifikasi"));
  expect_elapsed(clock, 2s + 61s);  // the 2-second pause and 61 misses; the check after finds the button at once
}

// The broken form is set back right after the call; an EXPECT failure does not return, so later
// tests still get the normal form.
TEST_F(AutomationFlows, ShopeeMissingSignInElementIsAnUnexpectedError) {
  shopee_->set_form_broken(true);
  driver().navigate_to(shopee_->origin() + "/");
  // std::nullopt is the result for an error the flow did not expect; the password is unique so its
  // absence from the log can be checked.
  EXPECT_EQ(ShopeeAutomation(process()).do_login("seller@toko.id", "pw-not-in-logs"), std::nullopt);
  shopee_->set_form_broken(false);
  const auto got = lines();
  expect_framed(got, "Memulai Auto Login Shopee...");
  EXPECT_EQ(got.back(), Line("RESULT_FAILED", "Gagal memproses Auto Login Shopee!"));
  const std::string log = window_->diagnostic_log();
  // Diagnostic lines are logger name, level and message separated by tabs.
  EXPECT_NE(log.find("kiosdeck.automation\tERROR\tProses Login Shopee: "), std::string::npos) << log;
  EXPECT_EQ(log.find("pw-not-in-logs"), std::string::npos);
}

// password_sent is false only for the unknown user on the two-step form, where the flow fails
// before reaching a password step.
TEST_F(AutomationFlows, BukalapakOutcomes) {
  struct Case {
    bool two_step;
    FlowCase flow;
    bool password_sent;
  };
  const Case cases[] = {
      {false, {"pelapak", "rahasia-2", true, {"RESULT_SUCCESS", "Success: Login berhasil."}}, true},
      {true, {"pelapak", "rahasia-2", true, {"RESULT_SUCCESS", "Success: Login berhasil."}}, true},
      {true, {"pelapak-both", "rahasia-2", true, {"RESULT_SUCCESS", "Success: Login berhasil."}}, true},
      {true, {"nobody", "rahasia-2", false, {"RESULT_FAILED", std::string("Gagal: ") + BukalapakLoginFake::UNKNOWN_USER}}, false},
      {false, {"pelapak", "salah", false, {"RESULT_FAILED", std::string("Gagal: ") + BukalapakLoginFake::WRONG_PASSWORD}}, true},
      {true, {"pelapak-sms", "rahasia-2", false, {"RESULT_FAILED", "Gagal: Membutuhkan OTP, harap login manual"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flow.username + (c.two_step ? " two-step" : " one-page"));
    SetUp();
    // The form is chosen before counting submissions, and SetUp above has already cleared the
    // previous case.
    bukalapak_->set_form(c.two_step ? BukalapakLoginFake::Form::two_step : BukalapakLoginFake::Form::one_page);
    const std::size_t before = bukalapak_->submitted().size();
    EXPECT_EQ(BukalapakAutomation(process()).do_login(c.flow.username, c.flow.password), c.flow.result);
    const auto got = lines();
    expect_framed(got, "Memulai Auto Login Bukalapak...");
    EXPECT_EQ(got[1], Line("INFO", "Memproses login dengan username " + c.flow.username + "..."));
    // Exactly the opening, processing and closing lines, so no WARNING appears for any of these
    // outcomes.
    EXPECT_EQ(got.size(), 3u) << "no warnings";
    EXPECT_EQ(got.back(), c.flow.last);
    EXPECT_EQ(bukalapak_->submitted().size(), before + (c.password_sent ? 1 : 0));
    if (c.password_sent) {
      EXPECT_EQ(bukalapak_->submitted().back().password, c.flow.password);
    }
  }
}

// The user finishes at 11 s, inside the 20-second pause after the 1-second pause, yet the flow
// waits the full pause: 21 s in all.
TEST_F(AutomationFlows, BukalapakCodeFinishedDuringTheFixedPause) {
  testing::VirtualClock clock;
  bukalapak_->set_form(BukalapakLoginFake::Form::two_step);
  clock.at(11s, [this] { driver().navigate_to(bukalapak_->completion_url("pelapak-otp")); });
  EXPECT_EQ(BukalapakAutomation(process(), clock).do_login("pelapak-otp", "rahasia-2"), true);
  EXPECT_EQ(lines(), (std::vector<Line>{
                         {"INFO", "Memulai Auto Login Bukalapak..."},
                         {"INFO", "Memproses login dengan username pelapak-otp..."},
                         {"WARNING", "Membutuhkan OTP"},
                         {"WARNING", "- Harap masukkan OTP sampai muncul halaman bukalapak yang sudah login."},
                         {"WARNING", "- Silahkan resume untuk melanjutkan proses setelah login berhasil"},
                         {"WARNING", "Menunggu 20 detik..."},
                         {"WARNING", "Melanjutkan ke proses selanjutnya"},
                         {"RESULT_SUCCESS", "Success: Login berhasil."},
                     }));
  expect_elapsed(clock, 1s + 20s);  // the pause after Enter, then the whole fixed pause; found at once after it
}

// With no user action the flow spends 1 s, then 20 s, then 31 lookups before failing; a page
// without any form costs only the 31 lookups.
TEST_F(AutomationFlows, BukalapakCodeNeverFinishedAndAPageWithoutAFormTimeOut) {
  {
    testing::VirtualClock clock;
    bukalapak_->set_form(BukalapakLoginFake::Form::two_step);
    EXPECT_EQ(BukalapakAutomation(process(), clock).do_login("pelapak-otp", "rahasia-2"), false);
    EXPECT_EQ(lines().back(), Line("RESULT_FAILED", "Login Trigger Error!"));
    expect_elapsed(clock, 1s + 20s + 31s);
  }
  {
    // Called again between the two blocks to clear cookies and collected lines.
    SetUp();
    testing::VirtualClock clock;
    bukalapak_->set_form(BukalapakLoginFake::Form::none);
    EXPECT_EQ(BukalapakAutomation(process(), clock).do_login("pelapak", "rahasia-2"), false);
    // Set back at once so later tests find the two-step form.
    bukalapak_->set_form(BukalapakLoginFake::Form::two_step);
    EXPECT_EQ(lines().back(), Line("RESULT_FAILED", "Login Trigger Error!"));
    expect_elapsed(clock, 31s);
    EXPECT_NE(window_->diagnostic_log().find("ERROR\tTidak menemukan form login"), std::string::npos);
  }
}

// A Tokopedia flow logs only the opening and closing lines for these outcomes, with no processing
// line.
TEST_F(AutomationFlows, TokopediaOutcomes) {
  const FlowCase cases[] = {
      {"penjual@toko.id", "rahasia-3", true, {"RESULT_SUCCESS", "Success: Login berhasil."}},
      {"penjual@toko.id", "salah", false, {"RESULT_FAILED", std::string("Gagal: ") + TokopediaLoginFake::WRONG_PASSWORD}},
      {"nobody@toko.id", "rahasia-3", false, {"RESULT_FAILED", std::string("Gagal: ") + TokopediaLoginFake::UNKNOWN_USER}},
      {"bukan email", "rahasia-3", false, {"RESULT_FAILED", "Gagal: Format email salah!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.username + " / " + c.password);
    SetUp();
    // Measured on the real clock, since the disabled-button delay comes from the page itself.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(TokopediaAutomation(process()).do_login(c.username, c.password), c.result);
    const auto got = lines();
    expect_framed(got, "Memulai Auto Login Tokopedia...");
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(got.back(), c.last);
    if (c.last.second == "Gagal: Format email salah!") {
      EXPECT_GE(std::chrono::steady_clock::now() - started, 3s) << "the submit button stays disabled for 3 seconds";
    }
  }
  // After the loop, the already-logged-in case on the same fake.
  SetUp();
  driver().navigate_to(tokopedia_->completion_url("penjual@toko.id"));
  EXPECT_EQ(TokopediaAutomation(process()).do_login("penjual@toko.id", "rahasia-3"), true);
  EXPECT_EQ(lines(), (std::vector<Line>{{"INFO", "Memulai Auto Login Tokopedia..."},
                                        {"WARNING", "- Profile sudah dalam posisi login!"},
                                        {"RESULT_SUCCESS", "Selesai!"}}));
}

// A second session on the same driver, so ending it leaves the suite's shared browser untouched.
TEST_F(AutomationFlows, TokopediaBrowserGoneAtTheEmailStepIsAnUnexpectedError) {
  // A browser of its own, which ends while the flow waits for the e-mail step's submit button.
  auto dying = std::make_shared<process::ProcessItem>(
      "Profile#dying", webdriver::Session::create(driver().driver_url(), webdriver::chrome_capabilities(
                                                                              kiosdeck::testing::test_chrome_options())));
  std::mutex mutex;  // guards got; the handler runs on the flow's thread
  std::vector<Line> got;
  dying->logger().set_handler(process::ProcessLogger::make_handler([&](const process::ProcessLogRecord& record) {
    std::lock_guard lock(mutex);
    got.emplace_back(record.type, record.message);
  }));
  // Runs beside the flow: it watches the e-mail field of the dying session and ends that session
  // once the typed name appears.
  std::thread ender([&] {
    auto& session = dying->driver();
    // The user name typed (one the dialog refuses, so the button stays disabled): the browser goes.
    for (int i = 0; i < 600; ++i) {
      try {
        // Script errors while the page loads are ignored and the watch goes on.
        if (session.execute_script("const e = document.querySelector('[data-testid=\"email-phone-input\"]');"
                                   "return e ? e.value : '';") == "bukan email")
          break;
      } catch (const std::exception&) {
      }
      std::this_thread::sleep_for(50ms);
    }
    // The WebDriver DELETE on the session URL ends that browser outside the flow, so the flow's
    // next command fails.
    httpclient::HttpSession http(webdriver::driver_http_options());
    webdriver::driver_command(http, "DELETE", session.driver_url() + "/session/" + session.id(), std::nullopt);
  });
  const LoginResult result = TokopediaAutomation(dying).do_login("bukan email", "rahasia-3");
  // Joined before reading `got`, and the lock is held while it is checked.
  ender.join();
  EXPECT_EQ(result, std::nullopt);
  std::lock_guard lock(mutex);
  expect_framed(got, "Memulai Auto Login Tokopedia...");
  EXPECT_EQ(got.back(), Line("RESULT_FAILED", "Gagal memproses Auto Login Tokopedia!"));
}

TEST_F(AutomationFlows, TokopediaCodeSteps) {
  const std::vector<Line> code_warnings = {
      {"WARNING", "Membutuhkan OTP"},
      {"WARNING", "- Harap masukkan OTP sampai halaman muncul dashboard tokopedia."},
      {"WARNING", "- Kemudian biarkan kiosdeck untuk melanjutkan proses"},
      {"WARNING", "Menunggu 20 detik..."},
      {"WARNING", "Melanjutkan ke proses selanjutnya"},
  };
  struct Case {
    std::string username;
    bool user_finishes;
    Line last;
    LoginResult result;
    std::chrono::seconds elapsed;
  };
  // The phone number skips the 1-second pause after a password, so its wait is the 20-second pause
  // alone; the unfinished SMS case returns true with a RESULT_FAILED closing line.
  const Case cases[] = {
      // The SMS choice right after the e-mail: no password is typed.
      {"08123456789", true, {"RESULT_SUCCESS", "Success: Login berhasil."}, true, 20s},
      {"sms@toko.id", false, {"RESULT_FAILED", "Gagal: OTP Belum diverifikasi"}, true, 1s + 20s},
      {"auth@toko.id", true, {"RESULT_SUCCESS", "Success: Login berhasil."}, true, 1s + 20s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.username);
    SetUp();
    testing::VirtualClock clock;
    // The user name is copied into the action, which runs inside the flow's virtual wait at 15 s.
    if (c.user_finishes) clock.at(15s, [this, u = c.username] { driver().navigate_to(tokopedia_->completion_url(u)); });
    const std::size_t before = tokopedia_->submitted().size();
    EXPECT_EQ(TokopediaAutomation(process(), clock).do_login(c.username, "rahasia-3"), c.result);
    auto got = lines();
    expect_framed(got, "Memulai Auto Login Tokopedia...");
    // 1 opening line + 5 warnings + 1 closing line = 7.
    ASSERT_EQ(got.size(), 1 + code_warnings.size() + 1);
    EXPECT_EQ(std::vector<Line>(got.begin() + 1, got.end() - 1), code_warnings);
    EXPECT_EQ(got.back(), c.last);
    expect_elapsed(clock, c.elapsed);
    // The phone-number flow chooses SMS straight after the user name, so nothing is submitted.
    EXPECT_EQ(tokopedia_->submitted().size(), before + (c.username == "08123456789" ? 0 : 1));
  }
}

TEST_F(AutomationFlows, WaitsLookOnceAtOnceAndListOrderWinsWithinAPoll) {
  driver().navigate_to(shopee_->origin() + "/");
  driver().execute_script(
      "document.body.innerHTML = '<div class=\"account-info-box\"><span class=\"account-info\">x</span></div>"
      "<div class=\"login-error\">e</div>'");
  testing::VirtualClock clock;
  ShopeeAutomation base(process(), clock);
  // Both selectors match at once; the first in the list wins within a single lookup, and no pause
  // is taken.
  auto [position, element] = base._wait_element_exists({".login-error", ".account-info-box .account-info"});
  EXPECT_EQ(position, 0) << "the error comes first in the list";
  ASSERT_TRUE(element);
  EXPECT_EQ(element->text(), "e");
  EXPECT_EQ(clock.pauses(), 0);
  // Absent already, so a 0-second wait returns true without pausing.
  EXPECT_TRUE(base._wait_element_gone(".missing", 0));
  // Still present, so it gives up: together with the call above, virtual time has reached 4 s.
  EXPECT_FALSE(base._wait_element_gone(".login-error", 3));
  EXPECT_EQ(clock.elapsed(), 4s);
  // A single lookup with no wait, which leaves the clock at 4 s.
  EXPECT_FALSE(base._get_element(".missing"));
  // An element that appears after 5 seconds is found at the sixth lookup.
  clock.at(9s, [] { driver().execute_script("document.body.insertAdjacentHTML('beforeend', '<p class=\"late\">l</p>')"); });
  EXPECT_TRUE(base._wait_element_exist(".late", 30));
  EXPECT_EQ(clock.elapsed(), 9s);
}

}  // namespace
}  // namespace kiosdeck::automation
