// The Bukalapak status check against a loopback web site and REST API.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "crawler/bukalapak_page.h"
#include "crawler/profile_check.h"
#include "crawler_fixture.h"
#include "fakes/bukalapak_fake.h"
#include "fakes/fake_http_server.h"

using namespace kiosdeck;
namespace kt = kiosdeck::testing;
using crawler::ProfileCheck;
using kt::BukalapakFake;
using kt::FakeReply;
using Json = nlohmann::ordered_json;
using nlohmann::json;

namespace {

// Expected as the origin and referer of the sales request; no request goes to it.
constexpr const char* SELLER_ORIGIN = "https://seller.bukalapak.test";

// Wall-clock seconds, used to bracket the chat request's timestamp and to check cookie expiries.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The fake's own variables come first, in the order the fake gives them, then the seller origin.
std::vector<std::pair<std::string, std::string>> env_of(const BukalapakFake& fake) {
  auto env = fake.env();
  env.emplace_back("KIOSDECK_BUKALAPAK_SELLER_ORIGIN", SELLER_ORIGIN);
  return env;
}

// Four records: the session cookie carries an expiry and a field the jar does not know, and lang
// has its own domain. The XSRF-TOKEN record is one the write-back drops.
pcookies::CookieList session_cookies() {
  auto rich = kt::cookie("_bl_session", "stored-session");
  rich["expiry"] = 4102444800;
  rich["sameSite"] = "Lax";  // a field the jar does not know; the file keeps it
  return {kt::cookie("identity", "id-secret"), rich, kt::cookie("XSRF-TOKEN", "stored-xsrf"),
          kt::cookie("lang", "id", ".127.0.0.1")};
}

// Starts from the default result and overwrites only the given fields, so the key order stays the
// default's and dumps compare in order.
Json result_with(const Json& fields) {
  Json r = as_json(ProfileCheck::get_default_result());
  for (const auto& [k, v] : fields.items()) r[k] = v;
  return r;
}

// The result a healthy seller gives: logged in, with the fake's store name, pending sales, unread
// chat rooms and wallet amount.
const Json HEALTHY = result_with({{"Loggenin", 1},
                                         {"StoreName", BukalapakFake::STORE_NAME},
                                         {"NotifOrderPending", BukalapakFake::SALES_TO_PROCESS},
                                         {"NotifChat", BukalapakFake::UNREAD_ROOMS},
                                         {"Saldo", BukalapakFake::WALLET_AMOUNT}});

// The access token the fake's healthy page holds and its API accepts.
const std::string TOKEN(BukalapakFake::ACCESS_TOKEN);
const std::string SALES_QUERY = "context=sale&limit=30&offset=0&sort=-paid_at&states[]=non_cancel_requested";

class BukalapakCheck : public ::testing::Test {
 protected:
  BukalapakFake fake;
  kt::CrawlerEnv env{env_of(fake)};

  Json check() {
    // Each check writes a fresh session file from session_cookies and checks it.
    ProfileCheck checker(env.session_file(session_cookies()));
    return as_json(checker.cek_status("bukalapak"));
  }
  std::vector<std::string> warnings() const { return env.messages("WARNING"); }
};

// Runs one check against a fresh fake prepared by `prepare`; the environment stays for inspection.
struct CheckRun {
  BukalapakFake fake;
  // Optional so it is built only after prepare has set up the fake.
  std::optional<kt::CrawlerEnv> env;
  Json result;
  std::filesystem::path file;

  template <class Prepare>
  explicit CheckRun(Prepare&& prepare) {
    prepare(fake);
    env.emplace(env_of(fake));
    file = env->session_file(session_cookies());
    ProfileCheck checker(file);
    result = as_json(checker.cek_status("bukalapak"));
  }
  std::vector<std::string> warnings() const { return env->messages("WARNING"); }
};

// Requires as many warnings as prefixes, each warning in order beginning with its prefix; an empty
// prefix list means no warning at all.
void expect_warnings(const std::vector<std::string>& got, const std::vector<std::string>& prefixes) {
  ASSERT_EQ(got.size(), prefixes.size()) << ::testing::PrintToString(got);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].starts_with(prefixes[i])) << got[i];
}

// Gives "name=value" per record, with "?" for a missing name or value, so records without those
// fields still show.
std::vector<std::string> names_in(const pcookies::CookieList& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(std::string(r.find("name") ? r.name() : "?") + "=" + std::string(r.find("value") ? r.value() : "?"));
  return out;
}

}  // namespace

// One home page request and three API requests, each with its exact target and headers.
TEST_F(BukalapakCheck, HealthySellerMakesFourRequestsWithExactTargetsAndHeaders) {
  const auto before = now_seconds();
  const auto result = check();
  const auto after = now_seconds();
  EXPECT_EQ(result.dump(), HEALTHY.dump());
  EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());

  const auto home = fake.web().requests();
  ASSERT_EQ(home.size(), 1u);
  EXPECT_EQ(home[0].method, "GET");
  EXPECT_EQ(home[0].target, "/");
  EXPECT_EQ(home[0].header("User-Agent"), configs::constants().USER_AGENT);
  const auto sent = kt::cookies_sent(home[0].header("Cookie"));
  // The home page gets all four stored cookies.
  EXPECT_EQ(sent.size(), 4u) << ::testing::PrintToString(sent);

  const auto api = fake.api().requests();
  ASSERT_EQ(api.size(), 3u);
  EXPECT_EQ(api[0].target, "/pushes/balance?access_token=" + TOKEN);
  EXPECT_EQ(api[1].target, "/transactions?" + SALES_QUERY + "&access_token=" + TOKEN);
  const std::string chat_prefix = "/chat/rooms?offset=0&limit=20&unread_only=true&mark_as_delivered=true&t=";
  // The chat target ends with a timestamp parameter followed by the token.
  ASSERT_TRUE(api[2].target.starts_with(chat_prefix)) << api[2].target;
  const std::string rest = api[2].target.substr(chat_prefix.size());
  const auto amp = rest.find('&');
  ASSERT_NE(amp, std::string::npos);
  // The timestamp lies between the seconds read before and after the check, so it is taken at
  // request time.
  const std::int64_t ts = std::stoll(rest.substr(0, amp));
  EXPECT_GE(ts, before);
  EXPECT_LE(ts, after);
  EXPECT_EQ(rest.substr(amp), "&access_token=" + TOKEN);

  for (const auto& r : api) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header("User-Agent"), configs::constants().USER_AGENT);
  }
  // Each request carries its own extra headers and no other request's.
  EXPECT_EQ(api[0].header("Content-type"), "application/json");
  EXPECT_EQ(api[1].header("Content-type"), std::nullopt);
  EXPECT_EQ(api[2].header("Content-type"), std::nullopt);
  EXPECT_EQ(api[1].header("origin"), SELLER_ORIGIN);
  EXPECT_EQ(api[1].header("referer"), std::string(SELLER_ORIGIN) + "/transactions?tab=dibayar&offset=0");
  EXPECT_EQ(api[1].header("sec-fetch-mode"), "cors");
  EXPECT_EQ(api[1].header("sec-fetch-site"), "same-site");
  // The balance and chat requests carry none of the four headers the sales request adds.
  for (size_t i : {0u, 2u})
    for (const char* h : {"origin", "referer", "sec-fetch-mode", "sec-fetch-site"})
      EXPECT_EQ(api[i].header(h), std::nullopt) << i << " " << h;
  // All three API requests share one connection.
  EXPECT_EQ(fake.api().connections(), 1u);
}

// A 16 KB session goes to the home page whole, so the stored session cookie is always among what the
// site sees: it never answers as to a visitor whose new session cookie would replace the stored one.
TEST(BukalapakLargeSession, EveryCookieReachesTheHomePageAndTheStoredSessionStays) {
  BukalapakFake fake;
  const std::string stored_session = "stored-session-" + std::string(40, 's');
  // Serves the logged-in page only when the stored session cookie arrives with its value;
  // otherwise it serves a visitor page that sets a new session cookie.
  fake.web().on("GET", "/", [&](const kt::RecordedRequest& request) {
    for (const auto& [name, value] : kt::cookies_sent(request.header("Cookie")))
      if (name == BukalapakFake::SESSION_COOKIE && value == stored_session)
        return FakeReply::text(200, BukalapakFake::healthy_page());
    return FakeReply::text(200, BukalapakFake::page({})).with_header("Set-Cookie", "_bl_session=visitor; Path=/");
  });
  kt::CrawlerEnv env{env_of(fake)};
  pcookies::CookieList cookies;
  // 24 cookies of 650 bytes each, with the two below, make about 16 KB.
  for (int i = 0; i < 24; ++i) cookies.push_back(kt::cookie("bl_pref_" + std::to_string(i), std::string(650, 'p')));
  cookies.push_back(kt::cookie("identity", "id-secret"));
  cookies.push_back(kt::cookie(std::string(BukalapakFake::SESSION_COOKIE), stored_session));
  const auto file = env.session_file(cookies);

  ProfileCheck checker(file);
  EXPECT_EQ(as_json(checker.cek_status("bukalapak")).dump(), HEALTHY.dump());
  const auto home = fake.web().requests();
  ASSERT_EQ(home.size(), 1u);
  // Every one of the 26 cookies is sent.
  EXPECT_EQ(kt::cookies_sent(home[0].header("Cookie")).size(), cookies.size());
  std::string kept;
  // The file still holds the stored session value, not "visitor".
  for (const auto& r : pcookies::read_cookies(file))
    if (r["name"] == BukalapakFake::SESSION_COOKIE) kept = r["value"].get<std::string>();
  EXPECT_EQ(kept, stored_session);
}

// The home page's cookies are written back before the page is looked at, whatever it shows; every
// XSRF-TOKEN record is gone from the file afterwards.
TEST(BukalapakWriteBack, SessionFileTakesTheHomePageCookiesWhateverThePageHolds) {
  struct Case {
    std::string name;
    FakeReply home;
    int loggenin;
  };
  // Expected Loggenin: 1 for a logged-in page, -1 when no user object can be read, 0 when the
  // user's name is empty.
  const std::vector<Case> cases = {
      {"healthy", BukalapakFake::home_reply(BukalapakFake::healthy_page()), 1},
      {"no user object", BukalapakFake::home_reply(BukalapakFake::page({"var GUEST=true;"})), -1},
      {"logged out name", BukalapakFake::home_reply(BukalapakFake::page({BukalapakFake::user_statement(json{{"id", 0}, {"name", ""}})})), 0},
      {"status 503", BukalapakFake::home_reply("<html>maintenance</html>"), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReply home = c.home;
    // The reply for the 503 case gets that status; the others keep home_reply's.
    home.status = c.name == "status 503" ? 503 : home.status;
    // A cookie the stored file lacks, expiring in an hour.
    home.with_header("Set-Cookie", "tracker=new-visitor; Path=/; Max-Age=3600");
    CheckRun run([&](BukalapakFake& f) { f.home(home); });
    EXPECT_EQ(run.result["Loggenin"], c.loggenin);
    const auto saved = pcookies::read_cookies(run.file);
    // Stored records in file order with the values the page set, the new cookie appended.
    EXPECT_EQ(names_in(saved), (std::vector<std::string>{"identity=id-secret", "_bl_session=renewed-by-home-page",
                                                         "lang=id", "tracker=new-visitor"}));
    // The stored record keeps its extra field and expiry while its value is replaced.
    EXPECT_EQ(saved[1]["sameSite"], "Lax");
    EXPECT_EQ(saved[1]["expiry"], 4102444800);
    // Max-Age became an absolute expiry in the future.
    EXPECT_GT(saved[3]["expiry"].get<std::int64_t>(), now_seconds());
  }
}

TEST(BukalapakWriteBack, FileStaysAsItWasWhenNoAnswerArrivedOrItCouldNotBeRead) {
  {
    SCOPED_TRACE("home page reset");
    BukalapakFake fake;
    // The home page connection is reset: the check ends with -2, makes no API request and leaves
    // the file byte for byte.
    fake.home(FakeReply::reset());
    kt::CrawlerEnv env(env_of(fake));
    const auto file = env.session_file(session_cookies());
    const auto before = kt::read_file(file);
    ProfileCheck checker(file);
    EXPECT_EQ(as_json(checker.cek_status("bukalapak")).dump(), result_with({{"Loggenin", -2}}).dump());
    EXPECT_EQ(kt::read_file(file), before);
    expect_warnings(env.messages("WARNING"), {"[Check_Loggenin] Read Timeout: "});
    EXPECT_TRUE(fake.api().requests().empty());
  }
  {
    // A session the checker could not read (here: damaged) is the user's to repair or replace; the
    // page's few cookies must not take its place.
    SCOPED_TRACE("unreadable session file");
    BukalapakFake fake;
    kt::CrawlerEnv env(env_of(fake));
    const auto file = env.path("session_9.kds");
    // 64 identical bytes that do not read as a session file; the check still runs and finds the
    // page healthy.
    kt::write_file(file, std::string(64, '\x5a'));
    ProfileCheck checker(file);
    EXPECT_EQ(as_json(checker.cek_status("bukalapak")).dump(), HEALTHY.dump());
    EXPECT_EQ(kt::read_file(file), std::string(64, '\x5a'));
    // No other session file is created in its place.
    EXPECT_FALSE(std::filesystem::exists(env.path("session_10.kds")));
  }
}

TEST(BukalapakWriteBack, FailedWriteIsSilentAndChangesNothing) {
  BukalapakFake fake;
  kt::CrawlerEnv env(env_of(fake));
  const auto file = env.session_file(session_cookies());
  ProfileCheck checker(file);
  // The file turns into a folder after it was read: the write-back cannot replace it.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  // The result is unaffected by the failed write-back.
  EXPECT_EQ(as_json(checker.cek_status("bukalapak")).dump(), HEALTHY.dump());
  EXPECT_TRUE(env.messages("WARNING").empty());
  EXPECT_TRUE(env.messages("ERROR").empty());
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

// What the home page holds decides whether the check goes on.
TEST(BukalapakHomePage, PageOutcomes) {
  const std::string user = BukalapakFake::user_statement(BukalapakFake::healthy_user());
  const std::string token = BukalapakFake::token_statement(TOKEN);
  auto page = [&](std::vector<std::string> lines) { return BukalapakFake::page(lines); };
  auto user_of = [](json u) { return BukalapakFake::user_statement(u); };
  // 5 MiB (5 << 20 bytes) of one character, with no line break.
  const std::string big_filler(5u << 20, 'x');
  // Filled with whole lines until at least 5 MiB, so the statement comes only after many lines.
  std::string many_lines;
  while (many_lines.size() < (5u << 20)) many_lines += "<div class=\"product-card\">Sepatu lari pria ukuran 42</div>\n";

  struct Case {
    std::string name;
    std::string page;
    Json changed;  // over a default result
    std::vector<std::string> warnings;
    // Whether the three API requests are made, which happens only after a logged-in page.
    bool api_used;
  };
  // A logged-in result with pending sales 3 and chat 6.
  const Json ok = {{"Loggenin", 1}, {"StoreName", BukalapakFake::STORE_NAME}, {"NotifOrderPending", 3}, {"NotifChat", 6},
                   {"Saldo", BukalapakFake::WALLET_AMOUNT}};
  // An unreadable or malformed user object gives -1 with a parse warning. A user with an empty,
  // null, false or zero name gives 0. The key id only needs to exist, even as null.
  const std::vector<Case> cases = {
      {"no user object", page({token}), {{"Loggenin", -1}}, {"[Check_Loggenin] Parse Error: "}, false},
      {"empty body", "", {{"Loggenin", -1}}, {"[Check_Loggenin] Parse Error: "}, false},
      {"not Base64", page({"var USER=JSON.parse(atob('eyJpZCI6MX0*'))", token}), {{"Loggenin", -1}},
       {"[Check_Loggenin] Parse Error: "}, false},
      {"Base64 of bytes that are not UTF-8", page({BukalapakFake::user_statement(std::string_view("{\"id\":1,\"name\":\"\xff\xfe\"}")), token}),
       {{"Loggenin", -1}}, {"[Check_Loggenin] Parse Error: "}, false},
      {"Base64 of a list", page({user_of(json::array({1, 2})), token}), {{"Loggenin", -1}}, {"[Check_Loggenin] Parse Error: "}, false},
      {"Base64 of a text", page({user_of("Grosir"), token}), {{"Loggenin", -1}}, {"[Check_Loggenin] Parse Error: "}, false},
      {"Base64 of nothing", page({"var USER=JSON.parse(atob(''))", token}), {{"Loggenin", -1}},
       {"[Check_Loggenin] Parse Error: "}, false},
      {"no id", page({user_of({{"name", "Grosir"}}), token}), {{"Loggenin", -1}},
       {"[Check_Loggenin] Parse Error: missing key 'id'"}, false},
      {"no name", page({user_of({{"id", 5}}), token}), {{"Loggenin", -1}}, {"[Check_Loggenin] Parse Error: missing key 'name'"}, false},
      {"empty name", page({user_of({{"id", 5}, {"name", ""}}), token}), {{"Loggenin", 0}},
       {"[Check_Loggenin] Nama toko tidak ditemukan."}, false},
      {"null name", page({user_of({{"id", 5}, {"name", nullptr}}), token}), {{"Loggenin", 0}},
       {"[Check_Loggenin] Nama toko tidak ditemukan."}, false},
      {"false name", page({user_of({{"id", 5}, {"name", false}}), token}), {{"Loggenin", 0}},
       {"[Check_Loggenin] Nama toko tidak ditemukan."}, false},
      {"zero name", page({user_of({{"id", 5}, {"name", 0}}), token}), {{"Loggenin", 0}},
       {"[Check_Loggenin] Nama toko tidak ditemukan."}, false},
      // A store name the profile's row cannot hold is a value of the wrong kind.
      {"name is an object", page({user_of({{"id", 5}, {"name", {{"first", "Grosir"}}}}), token}), {{"Loggenin", -1}},
       {"[Check_Loggenin] Parse Error: "}, false},
      {"name is an empty list", page({user_of({{"id", 5}, {"name", json::array()}}), token}), {{"Loggenin", -1}},
       {"[Check_Loggenin] Parse Error: "}, false},
      {"statement broken over two lines", page({"var USER=JSON.parse(atob('eyJpZCI6MSwibmFt\nZSI6IkEifQ=='))", token}),
       {{"Loggenin", -1}}, {"[Check_Loggenin] Parse Error: "}, false},
      // Greedy within the line: the capture runs to the last "'))", so two statements on one line spoil it.
      {"two statements on one line", page({user + " " + user, token}), {{"Loggenin", -1}},
       {"[Check_Loggenin] Parse Error: "}, false},
      {"first of two lines counts", page({user, user_of({{"id", 6}, {"name", "Toko Lain"}}), token}), ok, {}, true},
      {"null id is still an id", page({user_of({{"id", nullptr}, {"name", "Grosir Berkah Abadi"}}), token}), ok, {}, true},
      {"after 5 MB of lines", many_lines + page({user, token}), ok, {}, true},
      {"5 MB on one line without the statement", big_filler + "var USER=JSON.parse(atob(", {{"Loggenin", -1}},
       {"[Check_Loggenin] Parse Error: "}, false},
      {"statement inside a 5 MB line", big_filler + user + big_filler + "\n" + token + "\n", ok, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own fake, so API request counts start from zero.
    CheckRun run([&](BukalapakFake& f) { f.home(BukalapakFake::home_reply(c.page)); });
    EXPECT_EQ(run.result.dump(), result_with(c.changed).dump());
    expect_warnings(run.warnings(), c.warnings);
    // Three API requests when logged in, none otherwise.
    EXPECT_EQ(run.fake.api().requests().size(), c.api_used ? 3u : 0u);
  }
}

// A 500 home page holding a logged-in user still gives the healthy result.
TEST(BukalapakHomePage, StatusCodeOfThePageIsNotLookedAt) {
  CheckRun run([](BukalapakFake& f) {
    FakeReply reply = BukalapakFake::home_reply(BukalapakFake::healthy_page());
    reply.status = 500;
    f.home(reply);
  });
  EXPECT_EQ(run.result.dump(), HEALTHY.dump());
}

TEST(BukalapakHomePage, RefusedConnectionEndsTheCheck) {
  BukalapakFake fake;
  auto env_vars = env_of(fake);
  // The first variable the fake supplies is pointed at a loopback port nothing listens on, so the
  // home page connection is refused.
  env_vars[0].second = "http://127.0.0.1:" + std::to_string(kt::unused_loopback_port());
  kt::CrawlerEnv env(env_vars);
  ProfileCheck checker(env.session_file(session_cookies()));
  // A refused connection gives -2, like a reset.
  EXPECT_EQ(as_json(checker.cek_status("bukalapak")).dump(), result_with({{"Loggenin", -2}}).dump());
  expect_warnings(env.messages("WARNING"), {"[Check_Loggenin] Read Timeout: "});
  EXPECT_TRUE(fake.api().requests().empty());
}

// The capture rules of both page patterns, checked against RE2 reporting the capture group itself.
TEST(BukalapakPagePatterns, CapturesAreTheFirstMatchGreedyWithinOneLine) {
  // user is empty when the user pattern matches nothing; token is empty both when nothing matches
  // and when the match is empty.
  struct Case {
    std::string name;
    std::string page;
    std::optional<std::string> user;
    std::string token;
  };
  // Cases of note: a statement opened on one line and closed on the next never matches, so the
  // search moves on to the next line. The capture runs to the last closing on its line, so "a'))
  // ))))" is kept. The quote after atob( is the opening one, so the closing needs a second quote.
  const std::vector<Case> cases = {
      {"plain", "var USER=JSON.parse(atob('QUJD'))\n{\"access_token\":\"t1\",\"created_at\":5}", "QUJD", "t1"},
      {"greedy user", "var USER=JSON.parse(atob('a'));x=('b'));\n", "a'));x=('b", ""},
      {"greedy token", R"({"access_token":"a","created_at":1},{"access_token":"b","created_at":2})", std::nullopt,
       R"(a","created_at":1},{"access_token":"b)"},
      {"first line wins", "{\"access_token\":\"one\",\"created_at\":1}\n{\"access_token\":\"two\",\"created_at\":2}",
       std::nullopt, "one"},
      {"no match on the first line", "var USER=JSON.parse(atob('x\n'))var USER=JSON.parse(atob('y'))", "y", ""},
      {"token not opening an object", R"(["access_token":"t","created_at":1])", std::nullopt, ""},
      {"carriage return is not a line end", "var USER=JSON.parse(atob('a\r'))", "a\r", ""},
      {"bytes that are not UTF-8", "var USER=JSON.parse(atob('\xff\xfe'))", "\xff\xfe", ""},
      {"empty token", R"({"access_token":"","created_at":1})", std::nullopt, ""},
      {"statement opening twice on one line", "var USER=JSON.parse(atob('a var USER=JSON.parse(atob('b'))",
       "a var USER=JSON.parse(atob('b", ""},
      {"closing before the opening", "x')) var USER=JSON.parse(atob('a\nvar USER=JSON.parse(atob('b')) tail')) end", "b')) tail",
       ""},
      {"token object inside a token", R"({"access_token":"{"access_token":"x","created_at":1})", std::nullopt,
       R"({"access_token":"x)"},
      {"closing needs a quote of its own", "var USER=JSON.parse(atob('))", std::nullopt, ""},
      {"empty capture", "var USER=JSON.parse(atob(''))", "", ""},
      {"brackets after the last closing", "var USER=JSON.parse(atob('a')) ))))')) ) ) )\n", "a')) ))))", ""},
      {"closing cut by a line end", "var USER=JSON.parse(atob('a')\n)", std::nullopt, ""},
      {"opening at the very end", "xx var USER=JSON.parse(atob('", std::nullopt, ""},
      {"closing right at the end", "var USER=JSON.parse(atob('z'))", "z", ""},
      {"token closing repeated on later lines", "{\"access_token\":\"q\",\"created_at\":\n\",\"created_at\":", std::nullopt,
       "q"},
  };
  // Latin-1 makes RE2 take each byte as one character, so bytes that are not UTF-8 still match as
  // they do for the helpers.
  re2::RE2::Options latin1;
  latin1.set_encoding(re2::RE2::Options::EncodingLatin1);
  const re2::RE2 user_re(std::string(crawler::BUKALAPAK_USER_PATTERN), latin1);
  const re2::RE2 token_re(std::string(crawler::BUKALAPAK_TOKEN_PATTERN), latin1);
  ASSERT_TRUE(user_re.ok());
  ASSERT_TRUE(token_re.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto user = crawler::find_user_capture(c.page);
    EXPECT_EQ(user ? std::optional<std::string>(std::string(*user)) : std::nullopt, c.user);
    EXPECT_EQ(crawler::find_access_token(c.page), c.token);
    std::string by_group;
    // The helper's user capture agrees with RE2's group, including whether there is a match at
    // all.
    EXPECT_EQ(re2::RE2::PartialMatch(c.page, user_re, &by_group), c.user.has_value());
    if (c.user) EXPECT_EQ(by_group, *c.user);
    by_group.clear();
    // The token is compared only when RE2 matches, since the helper gives an empty token both on
    // no match and on an empty capture.
    if (re2::RE2::PartialMatch(c.page, token_re, &by_group)) EXPECT_EQ(by_group, c.token);
  }
}

TEST_F(BukalapakCheck, PageWithoutTokenAsksOnlyTheBalanceWithAnEmptyToken) {
  // A page with the user statement and no token statement.
  fake.home(BukalapakFake::home_reply(BukalapakFake::page({BukalapakFake::user_statement(BukalapakFake::healthy_user())})));
  const auto result = check();
  // The API refuses the empty token; only the balance was asked.
  EXPECT_EQ(result.dump(), result_with({{"Loggenin", 1}, {"StoreName", BukalapakFake::STORE_NAME}, {"Saldo", -1}}).dump());
  const auto api = fake.api().requests();
  ASSERT_EQ(api.size(), 1u);
  EXPECT_EQ(api[0].target, "/pushes/balance?access_token=");
  // The refusal shows as a balance answer without 'data', so Saldo is -1 while the sales and chat
  // fields keep their defaults.
  expect_warnings(warnings(), {"[Check_Saldo] Error Found: missing key 'data'"});
}

TEST_F(BukalapakCheck, TokenCanOnlyBeTheValueOfItsQueryKey) {
  // A token holding a space, &, [], =, #, / and %.
  const std::string odd = "a b&states[]=all#frag/..%";
  fake.home(BukalapakFake::home_reply(BukalapakFake::page(
      {BukalapakFake::user_statement(BukalapakFake::healthy_user()), BukalapakFake::token_statement(odd)})));
  (void)check();
  const auto api = fake.api().requests();
  ASSERT_EQ(api.size(), 3u);
  // Each such character is percent-encoded, so the token stays one query value: a space is %20, &
  // is %26, % is %25.
  const std::string encoded = "a%20b%26states%5B%5D%3Dall%23frag%2F..%25";
  EXPECT_EQ(api[0].target, "/pushes/balance?access_token=" + encoded);
  EXPECT_EQ(api[1].target, "/transactions?" + SALES_QUERY + "&access_token=" + encoded);
  EXPECT_TRUE(api[2].target.ends_with("&access_token=" + encoded)) << api[2].target;
}

// The three API answers: each fills its own field or its own code, and the check always goes on.
TEST(BukalapakApi, AnswerOutcomes) {
  // The API paths, also used to check the order of requests.
  const std::string B(BukalapakFake::BALANCE), T(BukalapakFake::TRANSACTIONS), C(BukalapakFake::CHAT_ROOMS);
  // A reply whose meta.total is the given value.
  auto meta_total = [](json total) { return FakeReply::json(200, {{"data", json::array()}, {"meta", {{"total", total}}}}); };
  struct Case {
    std::string name;
    std::string path;
    FakeReply reply;
    Json changed;  // over HEALTHY
    std::vector<std::string> warnings;
  };
  // -1 marks an answer that was read but not understood, -2 a connection that failed or ended
  // early. A sales total becomes a whole number, so "7" and 7.9 both give 7 but "7.5" fails, while
  // a chat total of "4" is kept as text.
  const std::vector<Case> cases = {
      {"balance as a fraction stays as it is", B, FakeReply::json(200, {{"data", {{"wallet_amount", 1250.75}}}}),
       {{"Saldo", 1250.75}}, {}},
      {"balance with an error status is still read", B, FakeReply::json(503, {{"data", {{"wallet_amount", 9}}}}),
       {{"Saldo", 9}}, {}},
      {"balance html", B, FakeReply::text(502, "<html>bad gateway</html>"), {{"Saldo", -1}}, {"[Check_Saldo] Error Found: "}},
      {"balance without data", B, FakeReply::json(200, {{"meta", {{"http_status", 200}}}}), {{"Saldo", -1}},
       {"[Check_Saldo] Error Found: missing key 'data'"}},
      {"balance data is a list", B, FakeReply::json(200, {{"data", json::array()}}), {{"Saldo", -1}},
       {"[Check_Saldo] Error Found: "}},
      {"balance reset", B, FakeReply::reset(), {{"Saldo", -2}}, {"[Check_Saldo] Connection Error: "}},
      {"balance null", B, FakeReply::json(200, {{"data", {{"wallet_amount", nullptr}}}}), {{"Saldo", -1}},
       {"[Check_Saldo] Error Found: "}},
      {"balance an object", B, FakeReply::json(200, {{"data", {{"wallet_amount", {{"idr", 5}}}}}}), {{"Saldo", -1}},
       {"[Check_Saldo] Error Found: "}},
      {"sales total as digit text", T, meta_total("7"), {{"NotifOrderPending", 7}}, {}},
      {"sales total as a real number", T, meta_total(7.9), {{"NotifOrderPending", 7}}, {}},
      {"sales total as a fraction text", T, meta_total("7.5"), {{"NotifOrderPending", -1}}, {"[Check_NotifOrderPending]: "}},
      {"sales total as true", T, meta_total(true), {{"NotifOrderPending", -1}}, {"[Check_NotifOrderPending]: "}},
      {"sales total null", T, meta_total(nullptr), {{"NotifOrderPending", -1}}, {"[Check_NotifOrderPending]: "}},
      {"sales without meta", T, FakeReply::json(200, {{"data", json::array()}}), {{"NotifOrderPending", -1}},
       {"[Check_NotifOrderPending]: missing key 'meta'"}},
      {"sales cut short", T, FakeReply::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 90\r\n\r\n{\"meta\""),
       {{"NotifOrderPending", -2}}, {"[Check_NotifOrderPending]: Connection Error "}},
      {"chat total as digit text stays text", C, meta_total("4"), {{"NotifChat", "4"}}, {}},
      {"chat html", C, FakeReply::text(200, "<p>maaf</p>"), {{"NotifChat", -1}}, {"[Check_Chat] Parse Error: "}},
      {"chat without total", C, FakeReply::json(200, {{"meta", json::object()}}), {{"NotifChat", -1}},
       {"[Check_Chat] Parse Error: missing key 'total'"}},
      {"chat closed", C, FakeReply::closed(), {{"NotifChat", -2}}, {"[Check_Chat] Read Timeout: "}},
      {"chat total null", C, meta_total(nullptr), {{"NotifChat", -1}}, {"[Check_Chat] Parse Error: "}},
      {"chat total a list", C, meta_total(json::array({4})), {{"NotifChat", -1}}, {"[Check_Chat] Parse Error: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only one API answer is replaced; the others keep the healthy replies.
    CheckRun run([&](BukalapakFake& f) { f.answer(c.path, c.reply); });
    Json expected = HEALTHY;
    for (const auto& [k, v] : c.changed.items()) expected[k] = v;
    EXPECT_EQ(run.result.dump(), expected.dump());
    expect_warnings(run.warnings(), c.warnings);
    // All three paths are asked, in order, whatever the earlier answers were.
    EXPECT_EQ(run.fake.api().paths(), (std::vector<std::string>{B, T, C}));
  }
}

TEST_F(BukalapakCheck, TimedOutSalesRequestGivesItsCodeAndTheChatIsStillAsked) {
  // Delayed three seconds past the request time-out.
  fake.answer(BukalapakFake::TRANSACTIONS,
              FakeReply::json(200, {{"meta", {{"total", 1}}}}).after(std::chrono::seconds(crawler::REQUEST_TIMEOUT + 3)));
  const auto result = check();
  Json expected = HEALTHY;
  expected["NotifOrderPending"] = -2;
  EXPECT_EQ(result.dump(), expected.dump());
  expect_warnings(warnings(), {"[Check_NotifOrderPending]: Connection Error "});
  // The chat request is still made, last, after the sales time-out.
  EXPECT_EQ(fake.api().paths().back(), std::string(BukalapakFake::CHAT_ROOMS));
}
