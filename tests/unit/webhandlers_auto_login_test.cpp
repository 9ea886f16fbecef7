// The auto-login API over the real server and route: the answers of the request, and whole jobs
// in the real Chromium (through the real ChromeDriver) against loopback log-in pages, on real
// database and session files, watched through the live channel.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_services.h"
#include "support/installation.h"
#include "botengine_live_page.h"
#include "database/profile_model.h"
#include "database/stack_profile_update.h"
#include "encryption/cipher.h"
#include "fakes/login_pages_fake.h"
#include "fakes/shopee_seller_fake.h"
#include "pcookies/session_file.h"
#include "process/main_process.h"
#include "process/process_table.h"
#include "support/test_browser.h"
#include "webhandlers/webapi/auto_login_handler.h"
#include "services/auto_login_selection.h"
#include "webhandlers/webapi/profile_command_handler.h"
#include "webhandlers/webapi/system_handler.h"

namespace kiosdeck::webhandlers {
namespace {

using namespace std::chrono_literals;
using testing::Json;
using testing::eventually;
using services::AutoLoginSelection;
using services::auto_login_opening_text;
using services::parse_auto_login_item;
using services::selection_placeholder;

constexpr const char* JOB_RUNNING = "Login otomatis sedang berjalan. Tunggu sampai selesai, lalu coba lagi.";

// The refusal text every auto-login request gets while a job is already under way; the two tests
// that start a second job compare the whole answer against it.
TEST(AutoLoginSelection, PathItems) {
  struct Case {
    std::string item;
    bool required;  // "IDs are Required!"
    AutoLoginSelection::Kind kind;
    std::vector<std::string> ids;
    std::string placeholder;
  };
  using K = AutoLoginSelection::Kind;
  // Each item is split on commas. Empty pieces are skipped and a repeated Id keeps only its first
  // place, so "5,,5,7," gives ['5', '7'] and "15,12,15" gives ['15', '12'], in the order given
  // rather than sorted. An item with no Id left, such as ",,," or "", gives no selection at all.
  const Case cases[] = {
      {"5,,5,7,", false, K::ids, {"5", "7"}, "['5', '7']"},
      {"12,15", false, K::ids, {"12", "15"}, "['12', '15']"},
      {"15,12,15", false, K::ids, {"15", "12"}, "['15', '12']"},
      {",,,", true, K::ids, {}, ""},
      {"", true, K::ids, {}, ""},
      {"all", false, K::all, {}, "all"},
      {"unlogin", false, K::unlogin, {}, "unlogin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const auto selection = parse_auto_login_item(c.item);
    // An empty parse result is what the handler turns into "IDs are Required!", so the expected
    // flag must equal the result's emptiness before any field is read.
    ASSERT_EQ(!selection, c.required);
    if (!selection) continue;
    EXPECT_EQ(selection->kind, c.kind);
    EXPECT_EQ(selection->ids, c.ids);
    EXPECT_EQ(selection_placeholder(*selection), c.placeholder);
  }
  // The opening line takes the profile count as a separate argument rather than counting the
  // selection. An Id list names only the count, while all and unlogin add their label and put the
  // count in parentheses.
  EXPECT_EQ(auto_login_opening_text(*parse_auto_login_item("5,,5,7,"), 2), "Persiapan Auto Login: 2 Profile");
  EXPECT_EQ(auto_login_opening_text(*parse_auto_login_item("all"), 3), "Persiapan Auto Login: Semua profile (3 Profile)");
  EXPECT_EQ(auto_login_opening_text(*parse_auto_login_item("unlogin"), 1),
            "Persiapan Auto Login: Profile yang belum login (1 Profile)");
}

// A fresh fixture is built for each test. Members are built in declaration order: the seller fake
// exists before the login fake takes its server, and both fakes exist before env reads their
// origins.
class AutoLoginApi : public ::testing::Test {
 protected:
  // This runs once for the suite, before any window opens, so every job's browser starts with the
  // test arguments.
  static void SetUpTestSuite() {
    // The window of every job in this program: one headless browser, quit at the end.
    setenv(process::EXTRA_ARGS_VARIABLE, kiosdeck::testing::TEST_BROWSER_ARGS, 1);
  }
  // The main process is shut down before the variable is removed, because the windows were started
  // while it was set.
  static void TearDownTestSuite() {
    process::MainProcess::shutdown();
    unsetenv(process::EXTRA_ARGS_VARIABLE);
  }

  AutoLoginApi() {
    configs::Constants constants = configs::constants();
    constants.CHROMEDRIVER_PATH = "/usr/bin/chromedriver";
    constants.CHROME_BINARY = "/usr/bin/chromium";
    configs::set_constants(constants);
    shopee_login.add_account("seller@toko.id", {"rahasia-1", "ok"});
    shopee_login.add_account("plain@toko.id", {"stored-plain", "ok"});
    shopee_login.add_account("link@toko.id", {"rahasia-1", "verify-link"});
    tokopedia_login.add_account("penjual@toko.id", {"rahasia-3", "ok"});
    page.drain();
  }
  // Any stacked profile update is pushed before the window closes, so no refresh from this test is
  // left for the next one.
  ~AutoLoginApi() override {
    database::StackProfileUpdate::push_update();
    // Each test's window lives on that test's own profile folder.
    process::MainProcess::close_process();
  }

  // A missing reply records a failure and returns null, so the caller's comparison fails instead
  // of the test crashing. A non-200 status is recorded, but its body is still parsed.
  Json get(const std::string& target) {
    const auto reply = kiosdeck::testing::http_request(page.port(), "GET", target);
    if (!reply) {
      ADD_FAILURE() << "no answer to " << target;
      return nullptr;
    }
    EXPECT_EQ(reply->status, 200) << target;
    return Json::parse(reply->body);
  }

  // Only the new row's Id is kept. Tests dump it to build paths and expected lines; for example,
  // Id 3 gives "/api/auto_login/3" and "(#3)".
  Json add(Json fields) { return env.add_profile(std::move(fields))["Id"]; }

  // The AUTO_LOGINS_LOG messages until the job's closing record (or `jobs` of them).
  std::vector<Json> job_records(int jobs = 1) {
    // Each drain also sorts the other actions into updated, row_results and finished. Those
    // members therefore fill only while this loop, or a loop that copies them, is draining. The
    // page is polled every 50ms for up to 180s.
    std::vector<Json> records;
    int closed = 0;
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (closed < jobs && std::chrono::steady_clock::now() < deadline) {
      for (auto& message : page.drain()) {
        if (message["action"] == "UPDATED_PROFILE") updated.push_back(message["data"]);
        if (message["action"] == "AUTO_LOGIN_PROFILE") row_results.push_back(message["data"]);
        if (message["action"] == "AUTO_LOGIN_FINISHED") finished.push_back(message["data"]);
        if (message["action"] != "AUTO_LOGINS_LOG") continue;
        records.push_back(message["data"]);
        // A job counts as closed when an empty message directly follows ">> Auto Login Selesai.".
        // With jobs = 2, records from both jobs are returned together in one vector.
        if (records.size() >= 2 && records.back()["message"] == "" &&
            records[records.size() - 2]["message"] == ">> Auto Login Selesai.")
          ++closed;
      }
      std::this_thread::sleep_for(50ms);
    }
    // On timeout, whatever was collected is still returned, so the line checks that follow report
    // what was seen.
    EXPECT_EQ(closed, jobs) << "the job did not end in time";
    return records;
  }
  // Only the message text is kept, dropping the other fields, so checks can count exact lines.
  static std::vector<std::string> messages(const std::vector<Json>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r["message"].get<std::string>());
    return out;
  }

  kiosdeck::testing::ShopeeSellerFake shopee;
  // The login fake is built on the seller fake's server.
  kiosdeck::testing::ShopeeLoginFake shopee_login{&shopee.server()};
  kiosdeck::testing::TokopediaLoginFake tokopedia_login;
  // The job's flows find their sites through these variables, so they reach the loopback fakes.
  // Both Tokopedia origins point to the one login fake.
  kiosdeck::testing::MonitorEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee.origin()},
                                     {"KIOSDECK_TOKOPEDIA_WEB_ORIGIN", tokopedia_login.origin()},
                                     {"KIOSDECK_TOKOPEDIA_SELLER_ORIGIN", tokopedia_login.origin()}}};
  // The auto-login pattern admits only digits and commas, all, or unlogin. Anything else, such as
  // "abc", matches no route and gets 404.
  kiosdeck::testing::LivePage page{{{"/api/auto_login/stop", std::make_shared<AutoLoginStopHandler>(kiosdeck::testing::test_services())},
                                    {"/api/auto_login/([0-9,]+|all|unlogin)", std::make_shared<AutoLoginHandler>(kiosdeck::testing::test_services())},
                                    {"/api/profile/([0-9]*)/([a-zA-Z0-9_-]*)", std::make_shared<ProfileCommandHandler>(kiosdeck::testing::test_services())},
                                    {"/api/system/([a-zA-Z0-9_-]*)", std::make_shared<SystemHandler>(kiosdeck::testing::test_services())}}};
  // The UPDATED_PROFILE data, in arrival order.
  std::vector<Json> updated;
  std::vector<Json> row_results;  // AUTO_LOGIN_PROFILE
  std::vector<Json> finished;     // AUTO_LOGIN_FINISHED
};

TEST_F(AutoLoginApi, RequestsThatStartNoJob) {
  // A is logged in (1) and B is in an error state (-1), so no profile qualifies for unlogin.
  add({{"Name", "A"}, {"Type", "shopee"}, {"Loggenin", 1}});
  add({{"Name", "B"}, {"Type", "shopee"}, {"Loggenin", -1}});
  // Unknown Ids are echoed back in the same list form as the selection placeholder.
  const std::pair<std::string, std::string> cases[] = {
      {",,,", "IDs are Required!"},
      {"12,15", "Profile tidak ditemukan dengan id: ['12', '15']"},
      // Logged in, or in an error state: nobody is "not logged in".
      {"unlogin", "Profile tidak ditemukan dengan id: unlogin"},
  };
  for (const auto& [item, message] : cases)
    EXPECT_EQ(get("/api/auto_login/" + item), (Json{{"success", false}, {"message", message}})) << item;
  EXPECT_EQ(kiosdeck::testing::http_request(page.port(), "GET", "/api/auto_login/abc")->status, 404);
  // No log record at all shows that none of these requests began a job.
  EXPECT_TRUE(page.drain("AUTO_LOGINS_LOG").empty());
}

// Each of the five profiles takes a different path: an enciphered password, a password stored
// plain, an empty user name, an account the Tokopedia fake refuses, and an unknown type.
TEST_F(AutoLoginApi, AJobOverEveryKindOfProfile) {
  const Json ok = add({{"Name", "Toko Sandi"}, {"Type", "shopee"}, {"Username", "seller@toko.id"},
                       {"Password", encryption::encrypt("rahasia-1")}, {"Loggenin", 0}});
  const Json plain = add({{"Name", "Toko Lama"}, {"Type", "shopee"}, {"Username", "plain@toko.id"},
                          {"Password", "stored-plain"}, {"Loggenin", 0}});
  const Json no_user = add({{"Name", "Toko Kosong"}, {"Type", "shopee"}, {"Username", ""},
                            {"Password", encryption::encrypt("x")}, {"Loggenin", 0}});
  const Json refused = add({{"Name", "Toko Tolak"}, {"Type", "tokopedia"}, {"Username", "nobody@toko.id"},
                            {"Password", encryption::encrypt("rahasia-3")}, {"Loggenin", 0}});
  const Json other = add({{"Name", "Toko Lain"}, {"Type", "lazada"}, {"Username", "u"},
                          {"Password", encryption::encrypt("p")}, {"Loggenin", 0}});

  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(get("/api/auto_login/all"),
            (Json{{"success", true}, {"message", "Auto Login Started. Lihat log pada process monitor"}}));
  // The answer comes back before the job runs its rows, so it must not take as long as a whole
  // job.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 60s);
  EXPECT_TRUE(process::get_process(std::string(process::MainProcess::process_name))) << "the window opens before the answer";
  EXPECT_TRUE(eventually([] { return !process::MainProcess::capture_cookies(); }))
      << "capture is off during the job";

  const auto records = job_records();
  const auto lines = messages(records);
  // Four lines is the least a job can write: the opening, its separator, and the closing three.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Persiapan Auto Login: Semua profile (5 Profile)");
  EXPECT_EQ(lines[1], "------------------");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"------------------", ">> Auto Login Selesai.", ""}));
  for (const auto& r : records) {
    EXPECT_EQ(r["identity"], "Profile#main");
    // Every record carries exactly four fields and names the main window as its identity.
    EXPECT_EQ(r.size(), 4u);
  }
  auto count = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
  // With five rows that makes 6 separators.
  EXPECT_EQ(count("------------------"), 6) << "one after the opening line and one after every row";
  EXPECT_EQ(count("Autologin Profile: (#" + ok.dump() + ") Toko Sandi"), 1);
  EXPECT_EQ(count("- Gagal: Username / Password belum diisi."), 1);
  EXPECT_EQ(count("Failed: Jenis profile tidak dikenali"), 1);
  EXPECT_EQ(count(std::string("Gagal: ") + kiosdeck::testing::TokopediaLoginFake::UNKNOWN_USER), 1);
  EXPECT_EQ(count("Success: Login berhasil."), 2);
  EXPECT_TRUE(process::MainProcess::capture_cookies()) << "capture is on again after the job";

  // The stored password deciphered, and the undecipherable one used as stored.
  const auto submitted = shopee_login.submitted();
  // Only the two Shopee profiles with a user name reached the form. They arrive in Id order,
  // because the rows run in ascending Id.
  ASSERT_EQ(submitted.size(), 2u);
  EXPECT_EQ(submitted[0].password, "rahasia-1");
  EXPECT_EQ(submitted[1].password, "stored-plain");

  // Session files: saved whatever the result, but not for a profile that had no user name.
  for (const Json& id : {ok, plain, refused, other}) EXPECT_TRUE(std::filesystem::exists(env.session_file(id))) << id;
  // The profile with no user name was stopped before the window was used for it, so it has no
  // session file.
  EXPECT_FALSE(std::filesystem::exists(env.session_file(no_user)));
  bool has_login_cookie = false;
  // The Shopee session must hold the cookie the fake sets on a successful log-in.
  for (const auto& cookie : pcookies::read_cookies(env.session_file(ok)))
    has_login_cookie |= cookie["name"] == shopee_login.cookie_name();
  EXPECT_TRUE(has_login_cookie);

  // Only the two successes are refreshed; their new state is in the database at the end.
  ASSERT_EQ(updated.size(), 2u);
  // Only the successes are refreshed, in row order. The refused Tokopedia profile stays at
  // Loggenin 0.
  EXPECT_EQ(updated[0]["Id"], ok);
  EXPECT_EQ(updated[1]["Id"], plain);
  EXPECT_EQ(env.row(ok)["StoreName"], std::string(kiosdeck::testing::ShopeeSellerFake::STORE_NAME));
  EXPECT_EQ(env.row(ok)["Loggenin"], 1);
  EXPECT_EQ(env.row(refused)["Loggenin"], 0);

  // No password reached the diagnostic log or a live message. (The refresh's debug dump of the
  // stored row is the stored text, enciphered unless it was stored plain; it is not the job's.)
  std::string log;
  {
    // Lines of the refresh's debug dump are dropped before searching; every other log line is
    // kept.
    std::istringstream in(kiosdeck::testing::read_file(env.log_file()));
    for (std::string line; std::getline(in, line);)
      if (line.find("\tDEBUG\tupdated_profile_item: ") == std::string::npos) log += line + "\n";
  }
  for (const std::string secret : {"rahasia-1", "stored-plain", "rahasia-3"}) {
    const auto at = log.find(secret);
    // On a hit, up to 400 characters are shown, starting at most 300 before the secret. For
    // example, a hit at 1000 prints substr(700, 400).
    EXPECT_EQ(at, std::string::npos) << secret << " in: " << log.substr(at == std::string::npos ? 0 : (at > 300 ? at - 300 : 0), 400);
    for (const auto& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << secret;
  }
}

TEST_F(AutoLoginApi, IdsInTheirTableOrderAndOneJobAtATime) {
  const Json first = add({{"Name", "Satu"}, {"Type", "shopee"}, {"Username", "seller@toko.id"},
                          {"Password", encryption::encrypt("rahasia-1")}});
  const Json second = add({{"Name", "Dua"}, {"Type", "tokopedia"}, {"Username", "penjual@toko.id"},
                           {"Password", encryption::encrypt("rahasia-3")}});
  const Json third = add({{"Name", "Tiga"}, {"Type", "shopee"}, {"Username", "plain@toko.id"},
                          {"Password", "stored-plain"}});
  // If first is 1 and second is 2, this sends "2,,1,2,". The selection keeps {2, 1}, so the
  // opening says "2 Profile" and the rows still run as 1 then 2.
  const std::string ids = second.dump() + ",," + first.dump() + "," + second.dump() + ",";
  EXPECT_EQ(get("/api/auto_login/" + ids)["success"], true);
  // A second job would log the profiles in twice, interleaved with the first.
  EXPECT_EQ(get("/api/auto_login/" + third.dump()), (Json{{"success", false}, {"message", JOB_RUNNING}}));

  auto lines = messages(job_records());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Persiapan Auto Login: 2 Profile"), 1);
  std::vector<std::string> profiles;
  for (const auto& line : lines)
    if (line.starts_with("Autologin Profile: ")) profiles.push_back(line);
  // In ascending Id order, whatever the order of the list.
  EXPECT_EQ(profiles, (std::vector<std::string>{"Autologin Profile: (#" + first.dump() + ") Satu",
                                                "Autologin Profile: (#" + second.dump() + ") Dua"}));
  // The next request is made only after capture is back on and the running flag is clear; before
  // that it would still get JOB_RUNNING.
  EXPECT_TRUE(eventually([] { return process::MainProcess::capture_cookies() && !process::MainProcess::auto_login_running(); }));

  // Once it has ended, the next job starts.
  EXPECT_EQ(get("/api/auto_login/" + third.dump())["success"], true);
  // The first job's records were already drained, so only the new job's lines are counted here.
  lines = messages(job_records());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Autologin Profile: (#" + third.dump() + ") Tiga"), 1);
}

TEST_F(AutoLoginApi, WhileAJobDrivesTheWindowOtherRequestsAreAnsweredAtOnce) {
  // This account's "verify-link" outcome leaves the job waiting in the window until the
  // verification is completed.
  const Json waiting = add({{"Name", "Verifikasi"}, {"Type", "shopee"}, {"Username", "link@toko.id"},
                            {"Password", encryption::encrypt("rahasia-1")}});
  const Json other = add({{"Name", "Lain"}, {"Type", "shopee"}, {"Username", "seller@toko.id"},
                          {"Password", encryption::encrypt("rahasia-1")}});
  ASSERT_EQ(get("/api/auto_login/" + waiting.dump())["success"], true);
  // The job waits for the seller to finish the link verification in the window.
  bool verifying = false;
  for (auto deadline = std::chrono::steady_clock::now() + 90s; !verifying && std::chrono::steady_clock::now() < deadline;) {
    // The job is known to be waiting once "Menunggu 60 detik..." appears; the loop polls for up to
    // 90s.
    for (const auto& record : page.drain("AUTO_LOGINS_LOG")) verifying |= record["message"] == "Menunggu 60 detik...";
    if (!verifying) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(verifying);

  using Clock = std::chrono::steady_clock;
  struct Case {
    std::string target;
    Json answer;
  };
  // None of these requests may wait for the job. The window is refused to switch_profile, and the
  // status answers success false with the waiting profile's row as active, capture off and the job
  // running.
  const std::vector<Case> cases = {
      {"/api/auto_login/" + other.dump(), Json{{"success", false}, {"message", JOB_RUNNING}}},
      {"/api/profile/" + other.dump() + "/switch_profile", Json{{"success", false}, {"message", process::WINDOW_IN_USE_MESSAGE}}},
      {"/api/system/main_process_status",
       Json{{"success", false},
            {"data", {{"active_profile", env.row(waiting)}, {"capture_cookies", false}, {"auto_login_running", true}}}}},
  };
  for (const auto& c : cases) {
    const auto asked = Clock::now();
    EXPECT_EQ(get(c.target).dump(), c.answer.dump()) << c.target;
    EXPECT_LT(Clock::now() - asked, 2s) << c.target << " waited for the job";
  }

  // The seller finishes the verification; the job ends, and the window is free again.
  process::MainProcess::process_item()->driver().navigate_to(shopee_login.completion_url("link@toko.id"));
  const auto lines = messages(job_records());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Success: Login berhasil."), 1);
  EXPECT_TRUE(eventually([] { return !process::MainProcess::auto_login_running(); }));
  const Json status = get("/api/system/main_process_status");
  EXPECT_EQ(status["data"]["auto_login_running"], false);
  EXPECT_EQ(status["data"]["capture_cookies"], true);
  // Once the job has ended, the same switch that was refused now succeeds.
  EXPECT_EQ(get("/api/profile/" + other.dump() + "/switch_profile"),
            (Json{{"success", true}, {"data", {{"current_profile_id", other}}}}));
}

// The results a job gave its rows, by Id: the last state of each.
std::map<std::string, std::string> last_states(const std::vector<Json>& results) {
  // A later result for the same Id overwrites an earlier one; the keys are the Ids' dumped text.
  std::map<std::string, std::string> out;
  for (const auto& r : results) out[r["Id"].dump()] = r["state"].get<std::string>();
  return out;
}

TEST_F(AutoLoginApi, StopEndsTheJobAfterTheProfileUnderWay) {
  // The stop request returns null Json when there is no reply, so the comparisons fail without a
  // crash.
  auto stop = [&] {
    const auto reply = kiosdeck::testing::http_request(page.port(), "POST", "/api/auto_login/stop");
    EXPECT_TRUE(reply && reply->status == 200);
    return reply ? Json::parse(reply->body) : Json();
  };
  EXPECT_EQ(stop(), (Json{{"success", false}, {"message", "Tidak ada login otomatis yang berjalan."}}))
      << "nothing to stop";

  const Json waiting = add({{"Name", "Verifikasi"}, {"Type", "shopee"}, {"Username", "link@toko.id"},
                            {"Password", encryption::encrypt("rahasia-1")}});
  const Json second = add({{"Name", "Dua"}, {"Type", "shopee"}, {"Username", "seller@toko.id"},
                           {"Password", encryption::encrypt("rahasia-1")}});
  const Json third = add({{"Name", "Tiga"}, {"Type", "shopee"}, {"Username", "plain@toko.id"},
                          {"Password", encryption::encrypt("stored-plain")}});
  // With all, the three rows run in Id order, so the waiting profile comes first.
  ASSERT_EQ(get("/api/auto_login/all")["success"], true);
  // The first profile waits for the seller in the window: the stop comes while it is under way.
  bool verifying = false;
  for (auto deadline = std::chrono::steady_clock::now() + 90s; !verifying && std::chrono::steady_clock::now() < deadline;) {
    for (const auto& message : page.drain()) {
      // job_records is not draining yet, so the first row's early results are copied here; without
      // this they would be lost from row_results.
      if (message["action"] == "AUTO_LOGIN_PROFILE") row_results.push_back(message["data"]);
      verifying |= message["action"] == "AUTO_LOGINS_LOG" && message["data"]["message"] == "Menunggu 60 detik...";
    }
    if (!verifying) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(verifying);
  EXPECT_EQ(stop(), (Json{{"success", true}, {"message", "Login otomatis akan berhenti setelah profil yang sedang diproses."}}));
  // The stop is only recorded; the job keeps running until the current row finishes.
  EXPECT_TRUE(process::MainProcess::auto_login_running()) << "the profile under way is finished first";

  process::MainProcess::process_item()->driver().navigate_to(shopee_login.completion_url("link@toko.id"));
  const auto lines = messages(job_records());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Success: Login berhasil."), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Autologin Profile: (#" + second.dump() + ") Dua"), 0);
  // The two rows after the current one are counted as skipped and never started, so no line names
  // Dua.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Login otomatis dihentikan: 2 profil dilewati."), 1);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"------------------", ">> Auto Login Selesai.", ""}));
  EXPECT_EQ(shopee_login.submitted().size(), 1u) << "no log-in form was filled after the stop";

  ASSERT_EQ(finished.size(), 1u);
  // The stop shows in the finished counts: the current row succeeded, the other two were skipped,
  // and stopped is true.
  EXPECT_EQ(finished[0], (Json{{"total", 3}, {"succeeded", 1}, {"failed", 0}, {"skipped", 2}, {"stopped", true}}));
  EXPECT_EQ(last_states(row_results), (std::map<std::string, std::string>{
                                          {waiting.dump(), "succeeded"}, {second.dump(), "skipped"}, {third.dump(), "skipped"}}));
  EXPECT_TRUE(eventually([] { return process::MainProcess::capture_cookies() && !process::MainProcess::auto_login_running(); }))
      << "capture comes back on as at every job's end";

  // A stop asked for the ended job does not stop the next one; its counts tell failures apart.
  EXPECT_EQ(stop()["success"], false);
  row_results.clear();
  finished.clear();
  ASSERT_EQ(get("/api/auto_login/" + second.dump() + "," + third.dump())["success"], true);
  job_records();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0], (Json{{"total", 2}, {"succeeded", 2}, {"failed", 0}, {"skipped", 0}, {"stopped", false}}));
  EXPECT_EQ(last_states(row_results),
            (std::map<std::string, std::string>{{second.dump(), "succeeded"}, {third.dump(), "succeeded"}}));
}

TEST_F(AutoLoginApi, AFailedRowCarriesTheFlowsWords) {
  // One profile is refused by the Tokopedia fake and one has no user name or password. Both count
  // as failed, and each row result carries the flow's own message.
  const Json refused = add({{"Name", "Tolak"}, {"Type", "tokopedia"}, {"Username", "nobody@toko.id"},
                            {"Password", encryption::encrypt("rahasia-3")}});
  const Json empty = add({{"Name", "Kosong"}, {"Type", "shopee"}, {"Username", ""}, {"Password", ""}});
  ASSERT_EQ(get("/api/auto_login/all")["success"], true);
  job_records();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0], (Json{{"total", 2}, {"succeeded", 0}, {"failed", 2}, {"skipped", 0}, {"stopped", false}}));
  std::map<std::string, Json> last;
  for (const auto& r : row_results) last[r["Id"].dump()] = r;
  EXPECT_EQ(last[refused.dump()]["state"], "failed");
  EXPECT_EQ(last[refused.dump()]["message"], std::string("Gagal: ") + kiosdeck::testing::TokopediaLoginFake::UNKNOWN_USER);
  EXPECT_EQ(last[empty.dump()]["message"], "- Gagal: Username / Password belum diisi.");
}

}  // namespace
}  // namespace kiosdeck::webhandlers
