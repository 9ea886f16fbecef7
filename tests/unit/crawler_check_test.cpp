// The status checker core: dispatch, default result, session file loading, the cookie jar, the merge
// of the jar into the stored records and the write-back.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crawler/profile_check.h"
#include "crawler_fixture.h"
#include "fakes/fake_http_server.h"
#include "fakes/shopee_seller_fake.h"
#include "pcookies/cookie_json.h"
#include "pcookies/session_cipher.h"

using namespace kiosdeck;
namespace kt = kiosdeck::testing;
using crawler::ProfileCheck;
using kt::FakeReply;
using Record = pcookies::SessionCookie;

namespace {

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Exact whole-line match, used to look for one expected message among the captured DEBUG messages
// of a case.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Collects each record's name in list order; a record with no "name" field shows as "?", so it
// still yields an entry and the comparison against the expected names fails.
std::vector<std::string> names_of(const pcookies::CookieList& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(std::string(r.find("name") ? r.name() : "?"));
  return out;
}

// A plain fake answering every path the tests use with 200 and recording what it got.
class JarTest : public ::testing::Test {
 protected:
  // Every path the tests request gets a 200 JSON reply up front, so a test only calls sets() for
  // paths whose reply must carry cookies.
  JarTest() {
    for (const char* path : {"/a", "/api/x", "/set", "/set-a", "/set-b"}) server.on("GET", path, FakeReply::json(200, {}));
  }
  // Registers a 200 reply for path with one Set-Cookie header per entry, in the given order; the
  // cases call it again for "/set" on each loop pass and expect the new headers, so a later
  // registration takes over the path.
  void sets(const std::string& path, std::vector<std::string> set_cookies) {
    FakeReply reply = FakeReply::json(200, nlohmann::json::object());
    for (auto& c : set_cookies) reply.with_header("Set-Cookie", c);
    server.on("GET", path, reply);
  }
  std::string url(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(server.port()) + path;
  }
  // The cookies the request to `path` on `host` carried.
  std::vector<std::pair<std::string, std::string>> sent(ProfileCheck& checker, const std::string& host, const std::string& path) {
    // Clearing first leaves only this request in requests(), which the size check below then
    // enforces.
    server.clear_records();
    (void)checker.session().get(url(host, path));
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), 1u);
    // When nothing was recorded the expectation above has already failed; returning an empty list
    // avoids calling back() on an empty vector. The decltype names this function's own return
    // type.
    return requests.empty() ? decltype(sent(checker, host, path)){} : kt::cookies_sent(requests.back().header("Cookie"));
  }

  kt::FakeHttpServer server;
  // Shared environment for tests that build one checker; looped cases make their own local env so
  // each pass starts with a new session file and log.
  kt::CrawlerEnv env;
};

using Sent = std::vector<std::pair<std::string, std::string>>;

}  // namespace

// The dump fixes both the default values and the key order; changing first afterwards must leave
// second and every later call untouched, so each call has to return its own record.
TEST(CheckResultDefaults, EveryCallGivesAFreshRecordInKeyOrder) {
  auto first = as_json(ProfileCheck::get_default_result());
  const auto second = as_json(ProfileCheck::get_default_result());
  EXPECT_EQ(first.dump(),
            R"({"Loggenin":0,"StoreName":"","NotifOrderPending":0,"NotifChat":0,"NotifComment":0,"Saldo":0,"LastUpdate":0})");
  first["Loggenin"] = 1;
  first["StoreName"] = "changed";
  EXPECT_EQ(second, as_json(ProfileCheck::get_default_result()));
  EXPECT_EQ(as_json(ProfileCheck::get_default_result())["Loggenin"], 0);
}

TEST(CheckDispatch, TypesAreMatchedExactlyAndUnknownOnesMakeNoRequest) {
  kt::ShopeeSellerFake fake;
  // The other marketplaces point at a closed loopback port: their checks run and fail in transport.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(kt::unused_loopback_port());
  // Only one origin points at a live fake, so only that check can succeed; the other two go to a
  // port nothing listens on.
  kt::CrawlerEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", fake.origin()},
                      {"KIOSDECK_BUKALAPAK_WEB_ORIGIN", nowhere},
                      {"KIOSDECK_TOKOPEDIA_GQL_ORIGIN", nowhere}}};
  ProfileCheck checker(env.session_file({kt::cookie("SPC_CDS", "x")}));
  // Each entry differs from an accepted lowercase type by case or a trailing space, or is empty or
  // not dispatched at all, and each must throw with the type echoed verbatim after the fixed
  // message text.
  for (const std::string type : {"Shopee", "SHOPEE", "shopee ", "", "lazada", "Bukalapak", "TOKOPEDIA"}) {
    SCOPED_TRACE(type);
    try {
      (void)as_json(checker.cek_status(type));
      ADD_FAILURE() << "no exception";
    } catch (const crawler::ProfileCheckUnknownTypeException& e) {
      EXPECT_EQ(std::string(e.what()), "Tidak ditemukan executor untuk type: " + type);
    }
  }
  // None of the rejected types reached the fake, so a type is rejected before any request is made.
  EXPECT_TRUE(fake.server().requests().empty());
  // The exact lowercase name dispatches, and the fake answers as logged in, giving Loggenin 1.
  EXPECT_EQ(as_json(checker.cek_status("shopee"))["Loggenin"], 1);
  // A transport failure in these two checks gives Loggenin -2 instead of an exception.
  for (const std::string type : {"bukalapak", "tokopedia"}) EXPECT_EQ(as_json(checker.cek_status(type))["Loggenin"], -2) << type;
}

// Whatever is wrong with the session file, the checker logs three lines and checks with no cookies.
TEST(SessionFileLoading, UnreadableFilesGiveThreeErrorLinesAndAnEmptyJar) {
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
    // error_text only narrows the second log line; most corruptions may produce any message.
    std::string error_text;  // empty: any
  };
  // The cases built by sealed() use the real session key, so decryption succeeds and the failure
  // lies in the sealed payload itself.
  const std::string key = pcookies::session_file_key();
  // Returns a file writer that seals the given payload bytes with the session key and a fixed
  // 16-byte third argument.
  auto sealed = [key](std::string payload) {
    return [key, payload](const std::filesystem::path& f) {
      kt::write_file(f, pcookies::seal_session_payload(payload, key, std::string(16, '\x11')));
    };
  };
  // Cases run from no file at all, through files too short or wrongly framed and a file saved
  // under another key, to properly sealed payloads whose contents, as the case names say, cannot
  // be read as a record list.
  const std::vector<Case> cases = {
      {"missing", [](const std::filesystem::path&) {}, ""},
      {"five bytes", [](const std::filesystem::path& f) { kt::write_file(f, "abcde"); }, ""},
      {"header only, length 10",
       [](const std::filesystem::path& f) { kt::write_file(f, std::string("\x0a\0\0\0\0\0\0\0", 8) + std::string(16, 'i')); },
       "Cookie file is not valid format"},
      {"random bytes", [](const std::filesystem::path& f) { kt::write_file(f, std::string(8, '\x40') + std::string(80, '\xA5')); }, ""},
      {"another key",
       [](const std::filesystem::path& f) {
         pcookies::SessionFileOptions other;
         // A different 16-byte key gives a well-formed file that the default key cannot open.
         other.key = std::string(16, 'k');
         pcookies::save_cookies(f, {kt::cookie("SPC_CDS", "x")}, other);
       },
       ""},
      {"unknown operation", sealed(std::string("\x80\x03\x5d\x71\x00\x63\x2e", 7)), ""},
      {"cut inside a text", sealed(std::string("\x80\x03\x5d\x71\x00\x58\xff\x00\x00\x00" "ab", 12)), ""},
      {"result not a list", sealed(std::string("\x80\x03\x4b\x07\x2e", 5)), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kt::ShopeeSellerFake fake;
    kt::CrawlerEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", fake.origin()}}};
    const auto file = env.path("session_9.kds");
    // The "missing" case writes nothing, so the checker gets a path to a file that does not exist.
    c.make(file);
    const auto& logger = prettylog::get_logger("kiosdeck.botengine.bot_3");
    // Passing a named logger checks that all three error lines go to that logger.
    ProfileCheck checker(file, logger);
    // Every failure leaves an empty cookie list but keeps the given path, so a later save still
    // targets it.
    EXPECT_TRUE(checker.cookies().empty());
    EXPECT_EQ(checker.cookie_file(), file);
    // A load error never stops the check: it still runs and the fake reports a logged-in seller.
    EXPECT_EQ(as_json(checker.cek_status("shopee"))["Loggenin"], 1);

    std::vector<kt::LogLine> errors;
    for (const auto& l : env.log())
      if (l.level == "ERROR") errors.push_back(l);
    // Exactly three ERROR lines: a fixed heading, the error text after "Error: ", and a "Debug: "
    // line that names pcookies::CookieFile.
    ASSERT_EQ(errors.size(), 3u);
    for (const auto& l : errors) EXPECT_EQ(l.logger, "kiosdeck.botengine.bot_3");
    EXPECT_EQ(errors[0].message, "Reading Cookies Error");
    EXPECT_TRUE(errors[1].message.starts_with("Error: ")) << errors[1].message;
    if (!c.error_text.empty()) {
      EXPECT_EQ(errors[1].message, "Error: " + c.error_text);
    }
    EXPECT_TRUE(errors[2].message.starts_with("Debug: ")) << errors[2].message;
    EXPECT_NE(errors[2].message.find("pcookies::CookieFile"), std::string::npos) << errors[2].message;

    const auto requests = fake.server().requests();
    // The check makes six requests to the fake, and none carries a Cookie header, so the jar
    // really was empty.
    ASSERT_EQ(requests.size(), 6u);
    for (const auto& r : requests) EXPECT_FALSE(r.header("Cookie").has_value()) << r.target;
  }
}

TEST_F(JarTest, RecordsBecomeJarCookiesUnderTheConversionRules) {
  // bare has only a name and a value, so it takes the defaults the loop below checks: path "/",
  // not secure, not httpOnly, expiry 0.
  Record bare = Record();
  bare["name"] = "bare";
  bare["value"] = "b";
  Record scoped = kt::cookie("scoped", "s", "127.0.0.1");
  scoped["path"] = "/api";
  // The leading-dot domain matches the localhost request but not the IP host.
  Record dotted = kt::cookie("dotted", "d", ".localhost");
  Record expired = kt::cookie("expired", "e");
  // Expiry 1000 seconds after the epoch is long past, so this record never reaches the jar.
  expired["expiry"] = 1000;
  Record lasting = kt::cookie("lasting", "l");
  // A fractional expiry one day ahead must still be accepted as a lasting cookie.
  lasting["expiry"] = now_seconds() + 86400.75;  // browsers report reals too
  // Two records with one name and the same domain: the later one wins, so exactly one "twice" with
  // value "second" is sent.
  Record replaced = kt::cookie("twice", "first");
  Record replacing = kt::cookie("twice", "second");
  ProfileCheck checker(env.session_file({bare, scoped, dotted, expired, lasting, replaced, replacing}));

  auto has = [](const Sent& s, const std::string& name) {
    return std::any_of(s.begin(), s.end(), [&](const auto& p) { return p.first == name; });
  };
  const Sent ip_root = sent(checker, "127.0.0.1", "/a");
  const Sent ip_api = sent(checker, "127.0.0.1", "/api/x");
  const Sent named = sent(checker, "localhost", "/a");

  EXPECT_TRUE(has(ip_root, "bare") && has(ip_api, "bare") && has(named, "bare"));  // every host, path "/"
  EXPECT_FALSE(has(ip_root, "scoped"));
  EXPECT_TRUE(has(ip_api, "scoped"));
  EXPECT_FALSE(has(named, "scoped"));
  EXPECT_TRUE(has(named, "dotted"));
  EXPECT_FALSE(has(ip_root, "dotted"));
  EXPECT_FALSE(has(ip_root, "expired"));
  EXPECT_TRUE(has(ip_root, "lasting"));
  const auto twice = std::count_if(ip_root.begin(), ip_root.end(), [](const auto& p) { return p.first == "twice"; });
  EXPECT_EQ(twice, 1);
  EXPECT_TRUE(std::find(ip_root.begin(), ip_root.end(), std::make_pair(std::string("twice"), std::string("second"))) != ip_root.end());

  for (const auto& c : checker.jar_cookies()) {
    if (c.name != "bare") continue;
    EXPECT_EQ(c.path, "/");
    EXPECT_FALSE(c.secure);
    EXPECT_FALSE(c.http_only);
    EXPECT_EQ(c.expiry, 0);
  }
  // Conversion leaves the stored list alone: all seven records remain, including the expired one
  // and the replaced one.
  EXPECT_EQ(checker.cookies().size(), 7u);  // the stored records, unconverted
}

// A record without a domain goes to every host, on its own path.
TEST_F(JarTest, DomainlessRecordsKeepTheirPath) {
  // No domain but path "/api": the cookie goes to both hosts, yet only under /api.
  Record api = Record();
  api["name"] = "api_only";
  api["value"] = "1";
  api["path"] = "/api";
  Record root = Record();
  root["name"] = "everywhere";
  root["value"] = "2";
  ProfileCheck checker(env.session_file({api, root}));
  // The lists are compared in order, and the /api cookie comes ahead of the root-path one.
  EXPECT_EQ(sent(checker, "127.0.0.1", "/api/x"), (Sent{{"api_only", "1"}, {"everywhere", "2"}}));
  EXPECT_EQ(sent(checker, "localhost", "/api/x"), (Sent{{"api_only", "1"}, {"everywhere", "2"}}));
  // "/a" lies outside "/api", so only the root-path cookie goes.
  EXPECT_EQ(sent(checker, "localhost", "/a"), (Sent{{"everywhere", "2"}}));
}

// Cookies a marketplace sets come back under the browser's rules for where they go.
TEST_F(JarTest, SetCookieRules) {
  struct Case {
    std::string name;
    std::string set_cookie;  // answered on 127.0.0.1 /set
    Sent on_ip_root;         // what 127.0.0.1 /a then receives
    Sent on_ip_api;          // 127.0.0.1 /api/x
    Sent on_name;            // localhost /a
  };
  const std::vector<Case> cases = {
      {"host only", "c=1; Path=/", {{"c", "1"}}, {{"c", "1"}}, {}},
      {"default path is the directory", "c=1", {{"c", "1"}}, {{"c", "1"}}, {}},
      {"path limits", "c=1; Path=/api", {}, {{"c", "1"}}, {}},
      {"path is a prefix at a slash only", "c=1; Path=/ap", {}, {}, {}},
      {"domain of another site refused", "c=1; Domain=example.com; Path=/", {}, {}, {}},
      {"secure over plain HTTP refused", "c=1; Path=/; Secure", {}, {}, {}},
      {"expired never sent", "c=1; Path=/; Max-Age=0", {}, {}, {}},
      {"past expiry date never sent", "c=1; Path=/; Expires=Wed, 21 Oct 2015 07:28:00 GMT", {}, {}, {}},
      {"max-age wins over expires", "c=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=600; Path=/", {{"c", "1"}},
       {{"c", "1"}}, {}},
      {"no equals sign ignored", "c; Path=/", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh env and an empty session file per case keep one case's cookies out of the next.
    kt::CrawlerEnv local_env;
    sets("/set", {c.set_cookie});
    ProfileCheck checker(local_env.session_file({}));
    (void)checker.session().get(url("127.0.0.1", "/set"));
    EXPECT_EQ(sent(checker, "127.0.0.1", "/a"), c.on_ip_root);
    EXPECT_EQ(sent(checker, "127.0.0.1", "/api/x"), c.on_ip_api);
    EXPECT_EQ(sent(checker, "localhost", "/a"), c.on_name);
  }
}

// Cookies set by a redirect go with the hop it points to; the longer path comes first.
TEST_F(JarTest, RedirectHopsSendAndKeepCookies) {
  // The 302 sets two cookies and a relative Location, which the client follows on the same host.
  server.on("GET", "/start",
            FakeReply::json(302, nlohmann::json::object())
                .with_header("Location", "/api/x")
                .with_header("Set-Cookie", "hop=1; Path=/api")
                .with_header("Set-Cookie", "root=2; Path=/"));
  ProfileCheck checker(env.session_file({kt::cookie("stored", "0")}));
  server.clear_records();
  // get() follows the redirect, so the 200 is the answer from /api/x.
  const auto answer = checker.session().get(url("127.0.0.1", "/start"));
  EXPECT_EQ(answer.status, 200);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/api/x");
  // hop, with the longer path /api, comes first; the stored root-path cookie precedes the freshly
  // set one with the same path.
  EXPECT_EQ(kt::cookies_sent(requests[1].header("Cookie")), (Sent{{"hop", "1"}, {"stored", "0"}, {"root", "2"}}));
}

TEST_F(JarTest, HostileRecordsStayOutOfTheJarAndOutOfTheHeaders) {
  // Six of the seven records are malformed: line breaks in a name or value, a header-like domain,
  // a tab in a path, a map where the name should be, and an empty name.
  Record crlf_name = kt::cookie("a\r\nX-Injected: 1", "v");
  Record crlf_value = kt::cookie("b", "v\r\nX-Injected: 2");
  Record header_domain = kt::cookie("c", "v", "Set-Cookie: c=evil; domain=127.0.0.1");
  Record tab_path = kt::cookie("d", "v");
  tab_path["path"] = "/\tTRUE";
  Record numeric_name = kt::cookie("e", "v");
  numeric_name["name"] = pcookies::CookieValue::map({{"not", "a text"}});
  Record no_name = kt::cookie("", "v");
  Record fine = kt::cookie("ok", "1");
  ProfileCheck checker(env.session_file({crlf_name, crlf_value, header_domain, tab_path, numeric_name, no_name, fine}));
  server.clear_records();
  (void)checker.session().get(url("127.0.0.1", "/a"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // No injected header reaches the server, and only "ok" appears in the Cookie header.
  EXPECT_FALSE(requests[0].header("X-Injected").has_value());
  EXPECT_EQ(kt::cookies_sent(requests[0].header("Cookie")), (Sent{{"ok", "1"}}));
  // Rejected records still stay in the stored list.
  EXPECT_EQ(checker.cookies().size(), 7u);
}

// Cookies the marketplace set are merged into the stored records by name alone.
TEST_F(JarTest, MergeRules) {
  const auto now = now_seconds();
  struct Case {
    std::string name;
    pcookies::CookieList stored;
    std::vector<std::string> set_cookies;
    std::function<void(const pcookies::CookieList&)> expect;
    std::vector<std::string> debug_lines;
  };
  Record other_host = kt::cookie("sid", "old", "other.example");
  other_host["expiry"] = 2000000000;
  other_host["sameSite"] = "Lax";
  const std::vector<Case> cases = {
      {"other host, no expiry",
       {other_host},
       {"sid=new; Path=/"},
       [&](const pcookies::CookieList& m) {
         ASSERT_EQ(m.size(), 1u);
         // Only the value changes; domain, expiry and sameSite are kept because the jar cookie has
         // no expiry.
         EXPECT_EQ(m[0]["value"], "new");
         EXPECT_EQ(m[0]["domain"], "other.example");
         EXPECT_EQ(m[0]["expiry"], 2000000000);
         EXPECT_EQ(m[0]["sameSite"], "Lax");
       },
       {"Merge current chrome cookies with requests cookies", "---------------", "Cookie: sid",
        "Ketemu yang sudah ada, tinggal replace: value, expires"}},
      {"expiry taken",
       {other_host},
       {"sid=new; Path=/; Max-Age=3600"},
       [&](const pcookies::CookieList& m) {
         ASSERT_EQ(m.size(), 1u);
         // Max-Age=3600 gives an expiry near now + 3600; the ten-second margin on each side
         // absorbs the time the case takes.
         const auto expiry = m[0]["expiry"].get<std::int64_t>();
         EXPECT_GE(expiry, now + 3590);
         EXPECT_LE(expiry, now + 3610);
       },
       {}},
      {"empty value ignored",
       {other_host},
       {"sid=; Path=/"},
       [&](const pcookies::CookieList& m) {
         ASSERT_EQ(m.size(), 1u);
         // An empty jar value leaves the stored value as it was.
         EXPECT_EQ(m[0]["value"], "old");
       },
       {}},
      {"new cookie appended with fields in order",
       {kt::cookie("keep", "k")},
       {"fresh=1; Path=/; HttpOnly"},
       [&](const pcookies::CookieList& m) {
         ASSERT_EQ(m.size(), 2u);
         EXPECT_EQ(m[0], kt::cookie("keep", "k"));
         // A new record is built from the jar cookie: the host it came from as domain, its path,
         // the flags and the value, with no expiry key for a session cookie.
         EXPECT_EQ(pcookies::cookie_to_json(m[1]).dump(),
                   R"({"domain":"127.0.0.1","httpOnly":true,"name":"fresh","path":"/","secure":false,"value":"1"})");
       },
       {"Tidak ada yang sesuai, create new"}},
      {"new cookie with expiry",
       {},
       {"fresh=2; Path=/; Max-Age=600"},
       [&](const pcookies::CookieList& m) {
         ASSERT_EQ(m.size(), 1u);
         std::vector<std::string> keys;
         const auto record = pcookies::cookie_to_json(m[0]);
         for (const auto& [k, v] : record.items()) keys.push_back(k);
         // With Max-Age the new record gains an expiry key, making seven keys.
         EXPECT_EQ(keys, (std::vector<std::string>{"domain", "expiry", "httpOnly", "name", "path", "secure", "value"}));
         EXPECT_EQ(m[0]["httpOnly"], false);
         EXPECT_GE(m[0]["expiry"].get<std::int64_t>(), now + 590);
       },
       {}},
      {"expired new cookie skipped",
       {},
       {"gone=1; Path=/; Max-Age=0"},
       [&](const pcookies::CookieList& m) { EXPECT_TRUE(m.empty()); },
       {}},
      {"expired jar cookie still overwrites its record",
       {kt::cookie("old", "keep")},
       {"old=zzz; Path=/; Max-Age=0"},
       [&](const pcookies::CookieList& m) {
         ASSERT_EQ(m.size(), 1u);
         EXPECT_EQ(m[0]["value"], "zzz");
         // A matching stored record takes the expired cookie's value and its past expiry, unlike a
         // new cookie, which is skipped.
         EXPECT_LE(m[0]["expiry"].get<std::int64_t>(), now);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh env per case means the DEBUG messages checked belong to this case only.
    kt::CrawlerEnv local_env;
    sets("/set", c.set_cookies);
    ProfileCheck checker(local_env.session_file(c.stored));
    (void)checker.session().get(url("127.0.0.1", "/set"));
    const auto merged = checker.get_updated_cookies();
    c.expect(merged);
    const auto debug = local_env.messages("DEBUG");
    for (const auto& line : c.debug_lines) EXPECT_TRUE(contains(debug, line)) << line;
    // This case's skip message is checked here, outside debug_lines.
    if (c.name == "expired new cookie skipped") {
      EXPECT_TRUE(contains(debug, "- tibak e wes expired. skip ae bos"));
    }
  }
}

TEST_F(JarTest, MergeKeepsFileOrderAppendsNewOnesAndUpdatesTheStoredRecords) {
  // b is stored under x.example but still matches by name; n1 and n2 are new.
  sets("/set", {"b=B2; Path=/", "n1=1; Path=/", "n2=2; Path=/"});
  ProfileCheck checker(env.session_file({kt::cookie("a", "A"), kt::cookie("b", "B", "x.example"), kt::cookie("c", "C")}));
  (void)checker.session().get(url("127.0.0.1", "/set"));
  const auto merged = checker.get_updated_cookies();
  const auto names = names_of(merged);
  ASSERT_EQ(names.size(), 5u);
  // Stored records keep their file order, and new ones are appended after them.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), (std::vector<std::string>{"a", "b", "c"}));
  // Either order is accepted here; the comparison with jar order below pins it down.
  EXPECT_TRUE((names[3] == "n1" && names[4] == "n2") || (names[3] == "n2" && names[4] == "n1"));
  // The appended ones follow the jar's own order.
  std::vector<std::string> jar_new;
  for (const auto& c : checker.jar_cookies())
    if (c.name == "n1" || c.name == "n2") jar_new.push_back(c.name);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 3, names.end()), jar_new);
  EXPECT_EQ(checker.cookies()[1]["value"], "B2");  // the stored record itself was updated
  // New cookies appear only in the returned list; the stored list keeps its three records.
  EXPECT_EQ(checker.cookies().size(), 3u);
}

TEST_F(JarTest, TwoNewCookiesOfOneNameOnDifferentHostsGiveOneRecord) {
  // The same name set from two hosts gives two jar entries.
  sets("/set-a", {"dup=a; Path=/"});
  sets("/set-b", {"dup=b; Path=/"});
  ProfileCheck checker(env.session_file({}));
  (void)checker.session().get(url("127.0.0.1", "/set-a"));
  (void)checker.session().get(url("localhost", "/set-b"));
  std::string last;
  int in_jar = 0;
  for (const auto& c : checker.jar_cookies())
    if (c.name == "dup") {
      last = c.value;
      ++in_jar;
    }
  ASSERT_EQ(in_jar, 2);
  const auto merged = checker.get_updated_cookies();
  ASSERT_EQ(merged.size(), 1u);
  // The first jar entry creates the record, and the later one matches it by name and overwrites
  // the value, so the record ends with the last value in jar order.
  EXPECT_EQ(merged[0]["value"], last);
}

TEST_F(JarTest, SaveDropsEveryXsrfTokenAndKeepsTheRestInOrder) {
  sets("/set", {"XSRF-TOKEN=fresh; Path=/", "sess=new; Path=/"});
  Record rich = kt::cookie("rich", "r");
  rich["sameSite"] = "Strict";
  rich["expiry"] = 4102444800;
  // Three stored XSRF-TOKEN records at scattered positions plus a fresh one from the jar; every
  // one is dropped on save.
  const auto file = env.session_file({kt::cookie("XSRF-TOKEN", "1"), kt::cookie("a", "A"), kt::cookie("XSRF-TOKEN", "2"),
                                      kt::cookie("XSRF-TOKEN", "3"), rich, kt::cookie("sess", "old")});
  ProfileCheck checker(file);
  (void)checker.session().get(url("127.0.0.1", "/set"));
  // Without an argument it writes back to the file the checker was loaded from.
  checker.save_updated_cookies();
  const auto saved = pcookies::read_cookies(file);
  EXPECT_EQ(names_of(saved), (std::vector<std::string>{"a", "rich", "sess"}));
  // rich comes back unchanged, with sameSite and expiry intact, although the jar carries neither
  // field.
  EXPECT_EQ(saved[1], rich);  // fields the jar does not know are written again
  EXPECT_EQ(saved[2]["value"], "new");

  const auto elsewhere = env.path("other.kds");
  // With a path given, it writes there instead, with the same filtering.
  checker.save_updated_cookies(elsewhere);
  EXPECT_EQ(names_of(pcookies::read_cookies(elsewhere)), (std::vector<std::string>{"a", "rich", "sess"}));

  // A missing parent folder makes the save throw.
  EXPECT_THROW(checker.save_updated_cookies(env.path("no-such-folder/session.kds")), std::exception);
}
