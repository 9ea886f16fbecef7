// The Shopee status check against a loopback seller centre.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crawler/profile_check.h"
#include "crawler_fixture.h"
#include "fakes/fake_http_server.h"
#include "fakes/shopee_seller_fake.h"

using namespace kiosdeck;
namespace kt = kiosdeck::testing;
using crawler::ProfileCheck;
using kt::FakeReply;
using kt::ShopeeSellerFake;
using Json = nlohmann::ordered_json;
using nlohmann::json;

namespace {

constexpr const char* CDS = "5f1c2a9e-77aa-4b1e-9d1c-0c1b2a3d4e5f";

// The fake is declared before the environment, so it is built first and its origin exists when the
// environment's initializer reads it. On teardown the environment goes first, which shuts down
// logging while the fake still runs.
class ShopeeCheck : public ::testing::Test {
 protected:
  ShopeeSellerFake fake;
  // CrawlerEnv sets the origin variable before it rebuilds the constants, so every ProfileCheck in
  // this fixture sends its requests to the fake.
  kt::CrawlerEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", fake.origin()}}};

  pcookies::CookieList session_cookies() const {
    // Two cookies use the default exact-host domain and SPC_SC_TK uses the dotted ".127.0.0.1".
    // Every request must still carry all three, while only the exact-host SPC_CDS feeds the query.
    return {kt::cookie("SPC_CDS", CDS), kt::cookie("SPC_EC", "ec-secret"),
            kt::cookie("SPC_SC_TK", "tk-secret", ".127.0.0.1")};
  }

  Json check(const pcookies::CookieList& cookies) {
    // Each call writes the cookies to session_1.kds, replacing any earlier content, then builds a
    // fresh checker from that file. No state carries over between checks.
    ProfileCheck checker(env.session_file(cookies));
    // Ordered JSON keeps the result's own key order, so comparing dump() text checks both the
    // values and the field order.
    return as_json(checker.cek_status("shopee"));
  }
  Json check() { return check(session_cookies()); }

  // The log file is read again on each call, so this returns every warning written up to that
  // moment.
  std::vector<std::string> warnings() const { return env.messages("WARNING"); }
};

// A result with the defaults, overlaid with `fields`.
Json result_with(const Json& fields) {
  // The defaults fix the key order. With ordered_json, assigning to an existing key keeps its
  // place, and any new key is added at the end.
  Json r = as_json(ProfileCheck::get_default_result());
  for (const auto& [k, v] : fields.items()) r[k] = v;
  return r;
}

// The six paths in the order a healthy check requests them: log-in, balance, shop, order metadata,
// chat log-in, chat unread count.
const std::vector<std::string> ALL_SIX = {
    std::string(ShopeeSellerFake::LOGIN),      std::string(ShopeeSellerFake::WALLET),
    std::string(ShopeeSellerFake::SHOP),       std::string(ShopeeSellerFake::ORDER_META),
    std::string(ShopeeSellerFake::CHAT_LOGIN), std::string(ShopeeSellerFake::CHAT_UNREAD)};

// Loggenin 1 plus the fake's canned values. Every other field keeps its default, so a difference
// in any field shows up in dump().
const Json HEALTHY = result_with({{"Loggenin", 1},
                                         {"StoreName", ShopeeSellerFake::STORE_NAME},
                                         {"NotifOrderPending", ShopeeSellerFake::TO_SHIP},
                                         {"NotifChat", ShopeeSellerFake::UNREAD},
                                         {"Saldo", ShopeeSellerFake::BALANCE}});

}  // namespace

TEST_F(ShopeeCheck, HealthySellerMakesTheSixRequestsInOrderOnOneConnection) {
  const auto result = check();
  EXPECT_EQ(result.dump(), HEALTHY.dump());  // values and key order

  const auto requests = fake.server().requests();
  // This is an assert because the index checks below would go past the end if fewer than six
  // requests were made.
  ASSERT_EQ(fake.server().paths(), ALL_SIX);
  // The seller endpoints append the CDS pair after their own parameters. The two chat endpoints
  // never get it.
  const std::string cds_query = std::string("SPC_CDS=") + CDS + "&SPC_CDS_VER=2";
  EXPECT_EQ(requests[0].target, std::string(ShopeeSellerFake::LOGIN) + "?" + cds_query);
  EXPECT_EQ(requests[1].target, std::string(ShopeeSellerFake::WALLET) + "?wallet_type=0&" + cds_query);
  EXPECT_EQ(requests[2].target, std::string(ShopeeSellerFake::SHOP) + "?version=3.1.0&" + cds_query);
  EXPECT_EQ(requests[3].target, std::string(ShopeeSellerFake::ORDER_META) + "?" + cds_query);
  // The chat log-in's _uid is "0-" followed by the UserID from the log-in answer, which is 123456
  // here, as the debug line below shows.
  EXPECT_EQ(requests[4].target, std::string(ShopeeSellerFake::CHAT_LOGIN) + "?source=sc&_uid=0-123456&_v=4.9.0&_api_source=sc");
  // This _uid is the user uid taken from the chat log-in answer, not the seller's UserID.
  EXPECT_EQ(requests[5].target, std::string(ShopeeSellerFake::CHAT_UNREAD) + "?_uid=5550001&_v=4.9.0&_api_source=sc");

  for (size_t i = 0; i < requests.size(); ++i) {
    // Only the chat log-in (index 4) is a POST, and its body is checked empty below.
    EXPECT_EQ(requests[i].method, i == 4 ? "POST" : "GET") << i;
    EXPECT_EQ(requests[i].header("User-Agent"), configs::constants().USER_AGENT) << i;
    const auto sent = kt::cookies_sent(requests[i].header("Cookie"));
    EXPECT_EQ(sent.size(), 3u) << i;
    // Only the unread-count request has an authorization header. It carries the token from the
    // chat log-in answer as a Bearer value.
    EXPECT_EQ(requests[i].header("authorization").has_value(), i == 5) << i;
  }
  EXPECT_EQ(requests[4].body, "");
  EXPECT_EQ(requests[5].header("authorization"), "Bearer chat-token-abc");
  // A count of one means all six requests reused a single connection.
  EXPECT_EQ(fake.server().connections(), 1u);

  EXPECT_TRUE(warnings().empty());
  const auto debug = env.messages("DEBUG");
  EXPECT_NE(std::find(debug.begin(), debug.end(), "[Check_Loggenin] UserID: 123456"), debug.end());
}

// Far past the ~8 KB at which libcurl's own cookie engine starts leaving cookies out: every cookie of
// the session reaches every request, the log-in cookies last in the file included.
TEST_F(ShopeeCheck, SixteenKilobyteSessionReachesEveryRequestWhole) {
  // The session is 24 filler cookies followed by the three real ones. This puts the cookies the
  // check needs after about 16 KB of others.
  pcookies::CookieList cookies;
  std::vector<std::pair<std::string, std::string>> expected;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "SPC_F" + std::to_string(i);
    // Each filler is 660 copies of one letter cycling from 'a'. With names of 6 or 7 characters
    // and two separator bytes, the fillers total 16046 bytes, and the three real cookies bring it
    // to 16128.
    cookies.push_back(kt::cookie(name, std::string(660, static_cast<char>('a' + i % 26))));
  }
  for (auto& c : session_cookies()) cookies.push_back(c);
  size_t bytes = 0;
  for (const auto& c : cookies) {
    expected.emplace_back(c.name(), c.value());
    bytes += c["name"].get<std::string>().size() + c["value"].get<std::string>().size() + 2;
  }
  ASSERT_GE(bytes, 16000u);
  // Sent order is not asserted, so both sides are sorted before comparing.
  std::sort(expected.begin(), expected.end());

  EXPECT_EQ(check(cookies).dump(), HEALTHY.dump());
  const auto requests = fake.server().requests();
  ASSERT_EQ(requests.size(), 6u);
  for (const auto& r : requests) {
    auto sent = kt::cookies_sent(r.header("Cookie"));
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, expected) << r.path;
  }
}

TEST_F(ShopeeCheck, CheckNeverWritesTheSessionFile) {
  const auto file = env.session_file(session_cookies());
  const auto before = kt::read_file(file);
  // The balance answer sets a new cookie. The file must not pick it up.
  fake.server().on("GET", std::string(ShopeeSellerFake::WALLET),
                   FakeReply::json(200, {{"data", {{"balance", 1}}}}).with_header("Set-Cookie", "fresh=1; Path=/"));
  {
    // The inner scope destroys the checker before the file is read again, so a write made on
    // destruction would also be caught.
    ProfileCheck checker(file);
    (void)as_json(checker.cek_status("shopee"));
  }
  EXPECT_EQ(kt::read_file(file), before);
}

// Every way the log-in can fail ends the check after that one request, all other fields at defaults.
TEST_F(ShopeeCheck, LoginOutcomes) {
  // Loggenin codes in these cases: 0 for an HTTP error status or a missing key, -1 for an answer
  // that is not a usable JSON object, and -2 for a transport failure.
  struct Case {
    std::string name;
    FakeReply reply;
    int loggenin;
    std::string warning_prefix;  // empty: no warning at all
  };
  const std::vector<Case> cases = {
      {"401", FakeReply::json(401, {{"error", "unauthorized"}}), 0, ""},
      {"403", FakeReply::json(403, {{"error", "forbidden"}}), 0, ""},
      {"500 html", FakeReply::text(500, "<html>oops</html>"), 0, ""},
      {"no shopid", FakeReply::json(200, {{"id", 5}}), 0, "[Check_Loggenin] Belum login: KeyError shopid"},
      {"no id", FakeReply::json(200, {{"shopid", 5}}), 0, "[Check_Loggenin] Belum login: KeyError id"},
      {"html", FakeReply::text(200, "<html>login</html>"), -1, "[Check_Loggenin] Parse JSON Error: "},
      {"empty body", FakeReply::text(200, ""), -1, "[Check_Loggenin] Parse JSON Error: "},
      {"json list", FakeReply::json(200, json::array({1, 2})), -1, "[Check_Loggenin] Unknown Error: "},
      {"json text", FakeReply::json(200, "id"), -1, "[Check_Loggenin] Unknown Error: "},
      {"reset", FakeReply::reset(), -2, "[Check_Loggenin] Read Timeout: "},
      {"closed", FakeReply::closed(), -2, "[Check_Loggenin] Read Timeout: "},
      {"cut short", FakeReply::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"id\": 1"), -2,
       "[Check_Loggenin] Read Timeout: "},
      {"not http", FakeReply::raw_bytes("SSH-2.0-OpenSSH_9.2\r\n"), -2, "[Check_Loggenin] Read Timeout: "},
  };
  // Each case gets its own fake and environment, so the request records, log file and session file
  // start empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShopeeSellerFake local;
    kt::CrawlerEnv local_env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", local.origin()}}};
    local.answer(ShopeeSellerFake::LOGIN, c.reply);
    ProfileCheck checker(local_env.session_file(session_cookies()));
    const auto result = as_json(checker.cek_status("shopee"));
    // Only Loggenin departs from the defaults, which shows nothing else was filled in after the
    // failed log-in.
    EXPECT_EQ(result.dump(), result_with({{"Loggenin", c.loggenin}}).dump());
    EXPECT_EQ(local.server().paths(), std::vector<std::string>{std::string(ShopeeSellerFake::LOGIN)});
    const auto w = local_env.messages("WARNING");
    if (c.warning_prefix.empty()) {
      EXPECT_TRUE(w.empty());
    } else {
      ASSERT_EQ(w.size(), 1u);
      // Only the prefix is compared because the text after it comes from the error and is not
      // fixed.
      EXPECT_EQ(w[0].substr(0, c.warning_prefix.size()), c.warning_prefix);
    }
  }
}

// A refused connection gets the same -2 code and "Read Timeout" warning as a dropped or cut-short
// answer.
TEST_F(ShopeeCheck, RefusedConnectionIsATransportFailureWithNothingElseRequested) {
  const auto port = kt::unused_loopback_port();
  kt::CrawlerEnv refused_env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", "http://127.0.0.1:" + std::to_string(port)}}};
  ProfileCheck checker(refused_env.session_file(session_cookies()));
  EXPECT_EQ(as_json(checker.cek_status("shopee")).dump(), result_with({{"Loggenin", -2}}).dump());
  const auto w = refused_env.messages("WARNING");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_TRUE(w[0].starts_with("[Check_Loggenin] Read Timeout: ")) << w[0];
}

// Balance, store name and pending orders: status rules and value codes of each answer.
TEST_F(ShopeeCheck, SellerFieldAnswers) {
  struct Case {
    std::string name;
    std::string path;
    FakeReply reply;
    // An overlay on HEALTHY, not on the defaults, because the other endpoints still answer
    // normally.
    Json changed;                         // fields of the result that differ from HEALTHY
    // A non-empty list means the check stopped early and made only these requests.
    std::vector<std::string> paths_made;  // empty: all six
    // Warnings must match these in count and order. A parse failure adds a second line that starts
    // with "Response " and holds the body.
    std::vector<std::string> warning_prefixes;
  };
  const std::string W(ShopeeSellerFake::WALLET), S(ShopeeSellerFake::SHOP), O(ShopeeSellerFake::ORDER_META);
  const Json no_data = {{"error", "forbidden"}, {"message", "no permission"}};
  // Worked rules: numeric balances are cut toward zero, so "12345.99" gives 12345, -0.5 gives 0
  // and " -42.7 " gives -42. A status of 403 or 500 sets Loggenin to 0 but still reads a value
  // present in the body. A 400 with a JSON body ends the check with zeroed fields, while a 400
  // with HTML is only a parse error.
  const std::vector<Case> cases = {
      {"balance text", W, FakeReply::json(200, {{"data", {{"balance", "12345.99"}}}}), {{"Saldo", 12345}}, {}, {}},
      {"balance negative fraction", W, FakeReply::json(200, {{"data", {{"balance", -0.5}}}}), {{"Saldo", 0}}, {}, {}},
      {"balance real", W, FakeReply::json(200, {{"data", {{"balance", 99.9}}}}), {{"Saldo", 99}}, {}, {}},
      {"balance padded text", W, FakeReply::json(200, {{"data", {{"balance", " -42.7 "}}}}), {{"Saldo", -42}}, {}, {}},
      {"balance not a number", W, FakeReply::json(200, {{"data", {{"balance", "Rp 1.000"}}}}), {{"Saldo", -1}}, {},
       {"[Check_Saldo] Parse Error: ", "Response {\"data\":{\"balance\":\"Rp 1.000\"}}"}},
      {"balance boolean", W, FakeReply::json(200, {{"data", {{"balance", true}}}}), {{"Saldo", -1}}, {},
       {"[Check_Saldo] Parse Error: ", "Response "}},
      {"balance 403 without data", W, FakeReply::json(403, no_data), {{"Loggenin", 0}, {"Saldo", -1}}, {},
       {"[Check_Saldo] Parse Error: missing key 'data'",
        "Response {\"error\":\"forbidden\",\"message\":\"no permission\"}"}},
      {"balance 403 with data", W, FakeReply::json(403, {{"data", {{"balance", 10}}}}), {{"Loggenin", 0}, {"Saldo", 10}},
       {}, {}},
      {"balance 403 empty object", W, FakeReply::json(403, json::object()), {{"Loggenin", 0}, {"Saldo", -1}}, {},
       {"[Check_Saldo] Parse Error: "}},
      {"balance 400 json", W, FakeReply::json(400, {{"error", "bad"}}),
       {{"Loggenin", 0}, {"StoreName", ""}, {"NotifOrderPending", 0}, {"NotifChat", 0}, {"Saldo", 0}},
       {std::string(ShopeeSellerFake::LOGIN), W}, {}},
      {"balance 400 html", W, FakeReply::text(400, "<html>bad</html>"), {{"Saldo", -1}}, {}, {"[Check_Saldo] Parse Error: "}},
      {"balance 500 html", W, FakeReply::text(500, "<html>error</html>"), {{"Saldo", -1}}, {}, {"[Check_Saldo] Parse Error: "}},
      {"balance reset", W, FakeReply::reset(), {{"Saldo", -2}}, {}, {"[Check_Saldo] Read Timeout: "}},
      {"store 403", S, FakeReply::json(403, {{"data", {{"name", "Other"}}}}), {{"Loggenin", 0}, {"StoreName", "Other"}},
       {}, {"[Check_StoreName] Error Code 403 Response {\"data\":{\"name\":\"Other\"}}"}},
      {"store missing name", S, FakeReply::json(200, {{"data", json::object()}}), {{"StoreName", -1}}, {},
       {"[Check_StoreName] Parse Error: missing key 'name'", "Response {\"data\":{}}"}},
      {"store data null", S, FakeReply::json(200, {{"data", nullptr}}), {{"StoreName", -1}}, {},
       {"[Check_StoreName] Parse Error: ", "Response {\"data\":null}"}},
      // Values taken unchanged must still be ones the profile's row can hold.
      {"store name null", S, FakeReply::json(200, {{"data", {{"name", nullptr}}}}), {{"StoreName", -1}}, {},
       {"[Check_StoreName] Parse Error: ", "Response {\"data\":{\"name\":null}}"}},
      {"store name a list", S, FakeReply::json(200, {{"data", {{"name", json::array({"a"})}}}}), {{"StoreName", -1}}, {},
       {"[Check_StoreName] Parse Error: ", "Response "}},
      {"orders an object", O, FakeReply::json(200, {{"data", {{"toship_unprocessed", {{"n", 1}}}}}}),
       {{"NotifOrderPending", -1}}, {}, {"[Check_NotifOrderPending] Parse Error: ", "Response "}},
      {"store reset", S, FakeReply::reset(), {{"StoreName", -2}}, {}, {"[Check_StoreName] Read Timeout: "}},
      {"store 400 json", S, FakeReply::json(400, {{"error", "bad"}}),
       {{"Loggenin", 0}, {"StoreName", ""}, {"NotifOrderPending", 0}, {"NotifChat", 0}},
       {std::string(ShopeeSellerFake::LOGIN), W, S}, {"[Check_StoreName] Error Code 400 Response {\"error\":\"bad\"}"}},
      {"orders 500 json", O, FakeReply::json(500, {{"data", {{"toship_unprocessed", 9}}}}),
       {{"Loggenin", 0}, {"NotifOrderPending", 9}}, {},
       {"[Check_NotifOrderPending] Error Code 500 Response {\"data\":{\"toship_unprocessed\":9}}"}},
      {"orders cut short", O, FakeReply::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{"),
       {{"NotifOrderPending", -2}}, {}, {"[Check_NotifOrderPending] Read Timeout: "}},
      {"orders html", O, FakeReply::text(200, "<p>maintenance</p>"), {{"NotifOrderPending", -1}}, {},
       {"[Check_NotifOrderPending] Parse Error: "}},
  };
  // Each case gets its own fake and environment, so the request records, log and session file
  // start empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShopeeSellerFake local;
    kt::CrawlerEnv local_env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", local.origin()}}};
    local.answer(c.path, c.reply);
    ProfileCheck checker(local_env.session_file(session_cookies()));
    const auto result = as_json(checker.cek_status("shopee"));
    Json expected = HEALTHY;
    for (const auto& [k, v] : c.changed.items()) expected[k] = v;
    EXPECT_EQ(result.dump(), expected.dump());
    // An empty paths_made means the run must reach all six requests, the same as a healthy run.
    EXPECT_EQ(local.server().paths(), c.paths_made.empty() ? ALL_SIX : c.paths_made);
    const auto w = local_env.messages("WARNING");
    // The count is asserted before the prefix loop so that extra or missing warnings fail clearly
    // instead of going unchecked.
    ASSERT_EQ(w.size(), c.warning_prefixes.size()) << ::testing::PrintToString(w);
    for (size_t i = 0; i < w.size(); ++i) EXPECT_TRUE(w[i].starts_with(c.warning_prefixes[i])) << w[i];
  }
}

TEST_F(ShopeeCheck, ChatAnswers) {
  struct Case {
    std::string name;
    FakeReply login;
    // With std::nullopt the fake keeps its usual unread answer. In the cases that use it, the chat
    // log-in fails and the fifth request is the last one.
    std::optional<FakeReply> unread;
    Json changed;
    // Five means the unread-count request was never made, and six means it was.
    size_t requests;
    std::vector<std::string> warning_prefixes;
  };
  const std::vector<Case> cases = {
      {"chat login reset", FakeReply::reset(), std::nullopt, {{"NotifChat", -2}}, 5, {"[Check_NotifChat] Read Timeout: "}},
      {"chat login html", FakeReply::text(502, "<html>bad gateway</html>"), std::nullopt, {{"NotifChat", -1}}, 5,
       {"[Check_NotifChat] Parse Error: "}},
      {"chat login 400", FakeReply::json(400, {{"error", "bad"}}), std::nullopt, {{"Loggenin", 0}, {"NotifChat", 0}}, 5,
       {"[Check_NotifChat] Error Code 400 Response {\"error\":\"bad\"}"}},
      {"token not a text", FakeReply::json(200, {{"token", 77}, {"user", {{"uid", 1}}}}), std::nullopt,
       {{"NotifChat", -1}}, 5, {"[Check_NotifChat] Parse Error: ", "Response {\"token\":77,\"user\":{\"uid\":1}}"}},
      {"token with a line end", FakeReply::json(200, {{"token", "abc\r\nX-Injected: 1"}, {"user", {{"uid", 1}}}}),
       std::nullopt, {{"NotifChat", -1}}, 5, {"[Check_NotifChat] Parse Error: ", "Response "}},
      {"no user uid", FakeReply::json(200, {{"token", "t"}, {"user", json::object()}}), std::nullopt, {{"NotifChat", -1}},
       5, {"[Check_NotifChat] Parse Error: missing key 'uid'", "Response "}},
      {"unread 403 without count", FakeReply::json(200, {{"token", "t"}, {"user", {{"uid", 8}}}}),
       FakeReply::json(403, {{"error", "expired"}}), {{"Loggenin", 0}, {"NotifChat", -1}}, 6,
       {"[Check_NotifChat] 2 Error Code 403 Response {\"error\":\"expired\"}", "[Check_NotifChat] Parse Error: missing key",
        "Response {\"error\":\"expired\"}"}},
      {"unread 400", FakeReply::json(200, {{"token", "t"}, {"user", {{"uid", 8}}}}), FakeReply::json(400, json::object()),
       {{"Loggenin", 0}, {"NotifChat", 0}}, 6, {"[Check_NotifChat] 2 Error Code 400 Response {}"}},
      {"unread closed", FakeReply::json(200, {{"token", "t"}, {"user", {{"uid", 8}}}}), FakeReply::closed(),
       {{"NotifChat", -2}}, 6, {"[Check_NotifChat] Read Timeout: "}},
      {"unread total null", FakeReply::json(200, {{"token", "t"}, {"user", {{"uid", 8}}}}),
       FakeReply::json(200, {{"total_unread_count", nullptr}}), {{"NotifChat", -1}}, 6,
       {"[Check_NotifChat] Parse Error: ", "Response {\"total_unread_count\":null}"}},
  };
  // Each case gets its own fake and environment, so the request records, log and session file
  // start empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShopeeSellerFake local;
    kt::CrawlerEnv local_env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", local.origin()}}};
    local.answer(ShopeeSellerFake::CHAT_LOGIN, c.login);
    if (c.unread) local.answer(ShopeeSellerFake::CHAT_UNREAD, *c.unread);
    ProfileCheck checker(local_env.session_file(session_cookies()));
    const auto result = as_json(checker.cek_status("shopee"));
    Json expected = HEALTHY;
    for (const auto& [k, v] : c.changed.items()) expected[k] = v;
    EXPECT_EQ(result.dump(), expected.dump());
    const auto requests = local.server().requests();
    ASSERT_EQ(requests.size(), c.requests);
    // The token containing "\r\nX-Injected: 1" is refused as a parse error, so no request may
    // carry that header.
    for (const auto& r : requests) EXPECT_FALSE(r.header("X-Injected").has_value());
    const auto w = local_env.messages("WARNING");
    ASSERT_EQ(w.size(), c.warning_prefixes.size()) << ::testing::PrintToString(w);
    for (size_t i = 0; i < w.size(); ++i) EXPECT_TRUE(w[i].starts_with(c.warning_prefixes[i])) << w[i];
  }
}

TEST_F(ShopeeCheck, ValuesFromAnswersCannotReshapeTheUrls) {
  // The log-in id is text containing '&', '=' and '#'. It ends up percent-encoded inside the chat
  // log-in's _uid.
  fake.answer(ShopeeSellerFake::LOGIN, FakeReply::json(200, {{"id", "7&_uid=1#x"}, {"shopid", 1}}));
  fake.answer(ShopeeSellerFake::CHAT_LOGIN, FakeReply::json(200, {{"token", "t"}, {"user", {{"uid", "a b/../c"}}}}));
  // Encoding the values does not break the chain of requests: the unread count still arrives.
  EXPECT_EQ(check()["NotifChat"], ShopeeSellerFake::UNREAD);
  const auto requests = fake.server().requests();
  ASSERT_EQ(requests.size(), 6u);
  // For example, "7&_uid=1#x" becomes "0-7%26_uid%3D1%23x": '&' is %26, '=' is %3D and '#' is %23,
  // so no extra parameter or fragment appears.
  EXPECT_EQ(requests[4].query(), "source=sc&_uid=0-7%26_uid%3D1%23x&_v=4.9.0&_api_source=sc");
  // The space and slashes are encoded as %20 and %2F, while the dots stay as they are.
  EXPECT_EQ(requests[5].query(), "_uid=a%20b%2F..%2Fc&_v=4.9.0&_api_source=sc");
}

// The CDS value comes from the SPC_CDS cookie whose domain is exactly the seller host.
TEST_F(ShopeeCheck, CdsValueInTheQuery) {
  struct Case {
    std::string name;
    pcookies::CookieList cookies;
    std::string expected_cds;
  };
  const std::vector<Case> cases = {
      {"exact host", {kt::cookie("SPC_CDS", "abc-123")}, "abc-123"},
      {"no cookie", {kt::cookie("OTHER", "x")}, ""},
      {"empty value", {kt::cookie("SPC_CDS", "")}, ""},
      {"dotted domain only", {kt::cookie("SPC_CDS", "dotted", ".127.0.0.1")}, ""},
      {"other host", {kt::cookie("SPC_CDS", "other", "shopee.example")}, ""},
      {"exact among others",
       {kt::cookie("SPC_CDS", "other", "shopee.example"), kt::cookie("SPC_CDS", "mine")}, "mine"},
      {"query characters encoded", {kt::cookie("SPC_CDS", "a&b=c#d")}, "a%26b%3Dc%23d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's fake, so its records are cleared to keep each case at exactly
    // six requests.
    fake.server().clear_records();
    (void)check(c.cookies);
    const auto requests = fake.server().requests();
    ASSERT_EQ(requests.size(), 6u);
    // Only the four seller requests (indices 0 to 3) carry the CDS pair, and it is always the last
    // part of their query.
    for (size_t i = 0; i < 4; ++i)
      EXPECT_TRUE(requests[i].query().ends_with("SPC_CDS=" + c.expected_cds + "&SPC_CDS_VER=2")) << requests[i].target;
    EXPECT_EQ(requests[4].query().find("SPC_CDS"), std::string::npos);
    EXPECT_EQ(requests[5].query().find("SPC_CDS"), std::string::npos);
  }
}

TEST_F(ShopeeCheck, AnswersWithUpToAThousandHeaderLinesAreRead) {
  // The limit sits exactly at 1000 header lines: 1000 are read normally and 1001 count as a
  // transport failure (-2).
  for (const int lines : {1000, 1001}) {
    SCOPED_TRACE(lines);
    ShopeeSellerFake local;
    kt::CrawlerEnv local_env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", local.origin()}}};
    // Content-Type and Content-Length are two of the lines.
    FakeReply login = FakeReply::json(200, {{"id", 1}, {"shopid", 2}});
    // The JSON reply already has Content-Type and Content-Length, so lines-2 fillers bring the
    // total to the value of lines.
    for (int i = 0; i < lines - 2; ++i) login.with_header("X-Filler-" + std::to_string(i), "v");
    local.answer(ShopeeSellerFake::LOGIN, login);
    ProfileCheck checker(local_env.session_file(session_cookies()));
    EXPECT_EQ(as_json(checker.cek_status("shopee"))["Loggenin"], lines <= 1000 ? 1 : -2);
  }
}

TEST_F(ShopeeCheck, StoreNameTimeOutIsATransportFailureAndTheCheckGoesOn) {
  // A seven-second delay is longer than the read limit, so only StoreName gets -2 and the later
  // requests go ahead as in a healthy run.
  fake.answer(ShopeeSellerFake::SHOP,
              FakeReply::json(200, {{"data", {{"name", "late"}}}}).after(std::chrono::milliseconds(7000)));
  Json expected = HEALTHY;
  expected["StoreName"] = -2;
  EXPECT_EQ(check().dump(), expected.dump());
  EXPECT_EQ(fake.server().paths(), ALL_SIX);
  const auto w = warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_TRUE(w[0].starts_with("[Check_StoreName] Read Timeout: ")) << w[0];
}
