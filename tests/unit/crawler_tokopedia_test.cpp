// The Tokopedia status check against a loopback GraphQL endpoint.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "crawler/gql_body.h"
#include "crawler/profile_check.h"
#include "crawler_fixture.h"
#include "fakes/fake_http_server.h"
#include "fakes/tokopedia_gql_fake.h"

using namespace kiosdeck;
namespace kt = kiosdeck::testing;
using crawler::ProfileCheck;
using kt::FakeReply;
using kt::TokopediaGqlFake;
using Json = nlohmann::ordered_json;
using nlohmann::json;

namespace {

// The checker sends this as the Origin header and, with a trailing slash, as the Referer header;
// the healthy test checks both on every request.
constexpr const char* WEB_ORIGIN = "https://www.tokopedia.test";

// Copies the variables the fake supplies and appends the web origin. Each run gets its own list by
// value.
std::vector<std::pair<std::string, std::string>> env_of(const TokopediaGqlFake& fake) {
  auto env = fake.env();
  env.emplace_back("KIOSDECK_TOKOPEDIA_WEB_ORIGIN", WEB_ORIGIN);
  return env;
}

// Starts from the checker's default result and overwrites the given keys. Keys not already present
// are appended at the end, because ordered_json keeps insertion order, which matters since results
// are compared through dump().
Json result_with(const Json& fields) {
  Json r = as_json(ProfileCheck::get_default_result());
  for (const auto& [k, v] : fields.items()) r[k] = v;
  return r;
}

// The LoginKey of the healthy account: the e-mail, then the phone as text.
const Json HEALTHY_LOGIN_KEY = Json::array({"sinar.jaya@example.co.id", "081234567890"});
// The result when all five requests succeed. LoginKey goes in last, the position the checker gives
// it, so dump() comparisons also check key order.
const Json HEALTHY = result_with({{"Loggenin", 1},
                                         {"StoreName", TokopediaGqlFake::SHOP_NAME},
                                         {"NotifOrderPending", TokopediaGqlFake::NEW_ORDERS},
                                         {"NotifChat", TokopediaGqlFake::UNREAD_CHATS},
                                         {"NotifComment", TokopediaGqlFake::DISCUSSIONS},
                                         {"Saldo", TokopediaGqlFake::BALANCE},
                                         {"LoginKey", HEALTHY_LOGIN_KEY}});

using Ops = std::vector<std::vector<std::string>>;
// Operation names the fake receives, one inner list per POST, in sending order. The second POST
// batches two operations in one request.
const Ops ALL_FIVE = {{"isAuthenticatedQuery"},
                      {"UserProfileQuery", "ProfileDataQuery"},
                      {"GetCardWidgetData"},
                      {"NotificationCounterQuery"},
                      {"NotificationQuery"}};

// Runs one check against a fresh fake prepared by `prepare`; the environment stays for inspection.
struct CheckRun {
  TokopediaGqlFake fake;
  // Optional so it can be built in the constructor body after prepare has configured the fake. It
  // stays alive after the check so warnings() can still read its messages.
  std::optional<kt::CrawlerEnv> env;
  Json result;

  template <class Prepare>
  explicit CheckRun(Prepare&& prepare) {
    // prepare runs before the checker exists, so every reply override is in place before the first
    // request is sent.
    prepare(fake);
    env.emplace(env_of(fake));
    ProfileCheck checker(env->session_file({kt::cookie("_SID_Tokopedia_", "sid-secret")}));
    result = as_json(checker.cek_status("tokopedia"));
  }
  std::vector<std::string> warnings() const { return env->messages("WARNING"); }
};

// The size is checked with ASSERT, so the loop never reads past either list. Then warning i must
// start with prefix i, which lets cases ignore the exception text after the tag. An empty prefix
// list demands no warnings at all.
void expect_warnings(const std::vector<std::string>& got, const std::vector<std::string>& prefixes) {
  ASSERT_EQ(got.size(), prefixes.size()) << ::testing::PrintToString(got);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].starts_with(prefixes[i])) << got[i];
}

// 64-bit FNV-1a: each byte is XORed into the hash, then the hash is multiplied by the FNV prime.
// Unsigned overflow wraps modulo 2^64, which is defined behaviour. It fingerprints long query
// texts without writing them out in the test.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// dd-mm-yyyy of the local date `days_back` days before now, by the C library's own normalisation.
std::string local_date_minus(int days_back) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // The day may drop to zero or below; mktime normalises it into a real date. For example, 3
  // January minus 7 gives 27 December of the previous year, with month and year adjusted.
  t.tm_mday -= days_back;
  t.tm_hour = 12;  // away from any clock change
  std::mktime(&t);
  // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900.
  return fmt::format("{:02}-{:02}-{:04}", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
}

}  // namespace

TEST(TokopediaCheck, HealthySellerMakesFivePostsWithExactHeadersAndBodies) {
  TokopediaGqlFake fake;
  kt::CrawlerEnv env(env_of(fake));
  ProfileCheck checker(env.session_file({kt::cookie("_SID_Tokopedia_", "sid-secret")}));
  // The dates are taken both before and after the check. If midnight passes during the run, one of
  // the two pairs still matches the dates the checker used.
  const std::string end_before = local_date_minus(0), start_before = local_date_minus(7);
  const auto result = as_json(checker.cek_status("tokopedia"));
  const std::string end_after = local_date_minus(0), start_after = local_date_minus(7);

  EXPECT_EQ(result.dump(), HEALTHY.dump());  // values, key order, LoginKey last
  EXPECT_TRUE(env.messages("WARNING").empty()) << ::testing::PrintToString(env.messages("WARNING"));
  // The operations must arrive in this exact order, which shows the five requests are sent one
  // after another.
  EXPECT_EQ(fake.received(), ALL_FIVE);

  const auto requests = fake.server().requests();
  ASSERT_EQ(requests.size(), 5u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(r.header("origin"), WEB_ORIGIN);
    EXPECT_EQ(r.header("referer"), std::string(WEB_ORIGIN) + "/");
    EXPECT_EQ(r.header("x-source"), "tokopedia-lite");
    EXPECT_EQ(r.header("x-tkpd-lite-service"), "zeus");
    EXPECT_EQ(r.header("User-Agent"), configs::constants().USER_AGENT);
    EXPECT_EQ(kt::cookies_sent(r.header("Cookie")), (std::vector<std::pair<std::string, std::string>>{{"_SID_Tokopedia_", "sid-secret"}}));
  }
  // All five POSTs share a single connection to the fake.
  EXPECT_EQ(fake.server().connections(), 1u);

  // The smallest body in full: separators, key order and the escaped line feeds.
  EXPECT_EQ(requests[4].body,
            R"([{"operationName": "NotificationQuery", "variables": {}, "query": "query NotificationQuery {\n  notifications {\n    chat {\n      unreadsSeller\n      __typename\n    }\n    __typename\n  }\n}\n"}])");
  // The second POST is a JSON array of two operations. The first is checked from its start; the
  // second is found by search, because it follows the first operation's full query text.
  EXPECT_TRUE(requests[1].body.starts_with(R"([{"operationName": "UserProfileQuery", "variables": {}, "query": "query UserProfileQuery {\n  user {\n)"))
      << requests[1].body.substr(0, 200);
  EXPECT_NE(requests[1].body.find(R"(}, {"operationName": "ProfileDataQuery", "variables": {"skipCache": true}, "query": "query ProfileDataQuery($skipCache: Boolean = false) {\n)"),
            std::string::npos);
  // The date parameters are JSON text inside a JSON string, so their quotes appear escaped in the
  // body.
  auto widget_head = [](const std::string& start, const std::string& end) {
    return R"([{"operationName": "GetCardWidgetData", "variables": {"dataKeys": [{"key": "discussion", "parameters": "{\"page\":1,\"limit\":3,\"page_source\":\"seller-home\",\"start_date\":\")" +
           start + R"(\",\"end_date\":\")" + end + R"(\"}"}]}, "query": "query GetCardWidgetData($dataKeys: [dataKey!]!) {\n)";
  };
  // Either date pair is accepted, for the midnight reason given above.
  EXPECT_TRUE(requests[2].body.starts_with(widget_head(start_before, end_before)) ||
              requests[2].body.starts_with(widget_head(start_after, end_after)))
      << requests[2].body.substr(0, 300);

  // Every query exactly as Tokopedia's client sends it: length, lines and a checksum of each text.
  struct Query {
    size_t request, operation;
    size_t length, lines;
    std::uint64_t checksum;
  };
  // Fields are: request index, operation index within that request's array, query length,
  // line-feed count and FNV-1a checksum. Request 1 has two entries, one per batched operation.
  const std::vector<Query> queries = {
      {0, 0, 421, 30, 0xe9d04d258f9820eaull}, {1, 0, 959, 60, 0xdde15e62aae8eb43ull}, {1, 1, 261, 16, 0x3bc58f2ce7da6380ull},
      {2, 0, 250, 15, 0x5437e911a1213d19ull}, {3, 0, 572, 36, 0x491fa52b1c4fdd87ull}, {4, 0, 119, 9, 0x6a7b82bdd1a8db11ull},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(fmt::format("request {} operation {}", q.request, q.operation));
    // Parsing gives the decoded query text, so length, line count and checksum apply to the real
    // text rather than its escaped form.
    const json body = json::parse(requests[q.request].body);
    const auto& op = body.at(q.operation);
    const std::string query = op.at("query");
    EXPECT_EQ(query.size(), q.length);
    EXPECT_EQ(static_cast<size_t>(std::count(query.begin(), query.end(), '\n')), q.lines);
    // Every query text ends with a closing brace and a line feed.
    EXPECT_TRUE(query.ends_with("}\n"));
    EXPECT_EQ(fnv1a(query), q.checksum) << query;
  }
}

TEST(TokopediaDates, DiscussionWindowIsSevenCalendarDaysUpToToday) {
  using namespace std::chrono;
  struct Case {
    year_month_day today;
    std::string start, end;
  };
  // The start date is today minus seven calendar days. For example, from 1 March 2024 the count
  // crosses 29 February and lands on 23 February, one day later than 22 February in 2023. From 3
  // January the count crosses into the previous year.
  const std::vector<Case> cases = {
      {2023y / March / 1d, "22-02-2023", "01-03-2023"},  // not a leap year
      {2024y / March / 1d, "23-02-2024", "01-03-2024"},
      {2024y / January / 3d, "27-12-2023", "03-01-2024"},
      {2023y / October / 9d, "02-10-2023", "09-10-2023"},
      {2025y / December / 31d, "24-12-2025", "31-12-2025"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crawler::discussion_parameters(c.today),
              R"({"page":1,"limit":3,"page_source":"seller-home","start_date":")" + c.start + R"(","end_date":")" + c.end + R"("})");
  }
}

TEST(TokopediaBody, SpacedJsonSeparatesItemsAndEscapesLikeTheWebClient) {
  const Json value = Json::parse(R"({"a": [1, true, null, {"b": "x\"y\\z\n\t"}], "é": "ü€😀", "e": {}, "f": []})");
  EXPECT_EQ(crawler::spaced_json(value),
            R"({"a": [1, true, null, {"b": "x\"y\\z\n\t"}], "\u00e9": "\u00fc\u20ac\ud83d\ude00", "e": {}, "f": []})");
}

// Request 1 alone decides whether the check goes on.
TEST(TokopediaShop, ShopOutcomes) {
  // Healthy data for the first operation with only shop_id replaced.
  auto shop = [](json shop_id) {
    json data = TokopediaGqlFake::healthy_data(TokopediaGqlFake::IS_AUTHENTICATED);
    data["userShopInfo"]["info"]["shop_id"] = std::move(shop_id);
    return data;
  };
  const std::string A(TokopediaGqlFake::IS_AUTHENTICATED);
  struct Case {
    std::string name;
    std::optional<json> data;        // the operation's data
    std::optional<FakeReply> reply;  // or the whole answer
    int loggenin;
    std::vector<std::string> warnings;
  };
  // Empty or zero-like shop ids (0, 0.0, null, "", false, an empty list, an empty object) give
  // Loggenin 0. The text "0" is non-empty and counts as a shop, giving 1. Malformed data or bodies
  // give -1 with a Parse Error tag; a reset connection or non-HTTP bytes give -2 with a Read
  // Timeout tag.
  const std::vector<Case> cases = {
      {"shop id 0", shop(0), {}, 0, {}},
      {"shop id null", shop(nullptr), {}, 0, {}},
      {"shop id empty text", shop(""), {}, 0, {}},
      {"shop id false", shop(false), {}, 0, {}},
      {"shop id 0.0", shop(0.0), {}, 0, {}},
      {"shop id empty list", shop(json::array()), {}, 0, {}},
      {"shop id empty object", shop(json::object()), {}, 0, {}},
      {"shop id text 0", shop("0"), {}, 1, {}},
      {"shop id number", shop(8120455), {}, 1, {}},
      {"userShopInfo null", json{{"isAuthenticated", 0}, {"userShopInfo", nullptr}}, {}, -1, {"[Check_Loggenin] Parse Error: "}},
      {"no shop name", [] {
         json d = TokopediaGqlFake::healthy_data(TokopediaGqlFake::IS_AUTHENTICATED);
         d["userShopInfo"]["info"].erase("shop_name");
         return d;
       }(), {}, -1, {"[Check_Loggenin] Parse Error: missing key 'shop_name'"}},
      {"shop name null", [] {
         json d = TokopediaGqlFake::healthy_data(TokopediaGqlFake::IS_AUTHENTICATED);
         d["userShopInfo"]["info"]["shop_name"] = nullptr;
         return d;
       }(), {}, -1, {"[Check_Loggenin] Parse Error: "}},
      {"shop name an object", [] {
         json d = TokopediaGqlFake::healthy_data(TokopediaGqlFake::IS_AUTHENTICATED);
         d["userShopInfo"]["info"]["shop_name"] = {{"id", "Toko"}};
         return d;
       }(), {}, -1, {"[Check_Loggenin] Parse Error: "}},
      {"data null", json(nullptr), {}, -1, {"[Check_Loggenin] Parse Error: "}},
      {"html body", {}, FakeReply::text(200, "<html>Akses ditolak</html>"), -1, {"[Check_Loggenin] Parse Error: "}},
      {"answer is an object", {}, FakeReply::json(200, {{"data", {{"userShopInfo", {{"info", {{"shop_id", 1}}}}}}}}), -1,
       {"[Check_Loggenin] Parse Error: "}},
      {"answer is an empty list", {}, FakeReply::json(200, json::array()), -1, {"[Check_Loggenin] Parse Error: "}},
      {"answer element is a text", {}, FakeReply::json(200, json::array({"data"})), -1, {"[Check_Loggenin] Parse Error: "}},
      {"reset", {}, FakeReply::reset(), -2, {"[Check_Loggenin] Read Timeout: "}},
      {"not http", {}, FakeReply::raw_bytes("220 smtp.example ESMTP\r\n"), -2, {"[Check_Loggenin] Read Timeout: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case either replaces the operation's data or replaces the whole HTTP answer.
    CheckRun run([&](TokopediaGqlFake& f) {
      if (c.data) f.set_data(A, *c.data);
      if (c.reply) f.answer(A, *c.reply);
    });
    expect_warnings(run.warnings(), c.warnings);
    if (c.loggenin == 1) {
      EXPECT_EQ(run.result.dump(), HEALTHY.dump());
      EXPECT_EQ(run.fake.received(), ALL_FIVE);
    } else {
      EXPECT_EQ(run.result.dump(), result_with({{"Loggenin", c.loggenin}}).dump());  // and no LoginKey
      // Any outcome other than 1 stops the check after this first POST.
      EXPECT_EQ(run.fake.server().requests().size(), 1u);
    }
  }
}

TEST(TokopediaShop, RefusedConnectionEndsTheCheck) {
  // Points the checker at a loopback port nobody listens on, so the connection is refused. That
  // counts as a transport failure: -2 with the Read Timeout tag.
  kt::CrawlerEnv env({{"KIOSDECK_TOKOPEDIA_GQL_ORIGIN", "http://127.0.0.1:" + std::to_string(kt::unused_loopback_port())}});
  ProfileCheck checker(env.session_file({kt::cookie("_SID_Tokopedia_", "x")}));
  EXPECT_EQ(as_json(checker.cek_status("tokopedia")).dump(), result_with({{"Loggenin", -2}}).dump());
  expect_warnings(env.messages("WARNING"), {"[Check_Loggenin] Read Timeout: "});
}

// Request 2: the balance and the account stand or fall together; the check always goes on.
TEST(TokopediaBalance, BalanceAndAccountOutcomes) {
  // The two operations batched in the second POST.
  const std::string U(TokopediaGqlFake::USER_PROFILE), P(TokopediaGqlFake::PROFILE_DATA);
  auto deposit = [](json text) {
    json d = TokopediaGqlFake::healthy_data(TokopediaGqlFake::USER_PROFILE);
    d["balance"]["depositStr"] = std::move(text);
    return d;
  };
  auto profile = [](json email, json phone) {
    json d = TokopediaGqlFake::healthy_data(TokopediaGqlFake::PROFILE_DATA);
    d["profile"]["email"] = std::move(email);
    d["profile"]["phone"] = std::move(phone);
    return d;
  };
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, json>> data;
    std::optional<FakeReply> reply;
    Json saldo;
    std::optional<Json> login_key;  // nullopt: absent
    std::vector<std::string> warnings;
  };
  // Balance text is trimmed, "Rp" and dot thousands separators are dropped, and a leading minus
  // keeps its sign, so "-Rp5.000" gives -5000. A decimal comma, a number instead of text, or null
  // is refused with Saldo -1 and no LoginKey. The e-mail is lower-cased, a numeric phone becomes
  // text, and a null phone becomes "none". A batched answer with one result for two operations is
  // a parse error.
  const std::vector<Case> cases = {
      {"healthy", {}, {}, 1250000, HEALTHY_LOGIN_KEY, {}},
      {"Rp 0", {{U, deposit("Rp 0")}}, {}, 0, HEALTHY_LOGIN_KEY, {}},
      {"Rp with spaces around", {{U, deposit("  Rp12.500 ")}}, {}, 12500, HEALTHY_LOGIN_KEY, {}},
      {"negative", {{U, deposit("-Rp5.000")}}, {}, -5000, HEALTHY_LOGIN_KEY, {}},
      {"decimal comma", {{U, deposit("Rp1.250,50")}}, {}, -1, std::nullopt, {"[Check_Saldo] Parse Error: "}},
      {"balance as a number", {{U, deposit(1250000)}}, {}, -1, std::nullopt, {"[Check_Saldo] Parse Error: "}},
      {"balance null", {{U, deposit(nullptr)}}, {}, -1, std::nullopt, {"[Check_Saldo] Parse Error: "}},
      {"no balance", {{U, json{{"user", json::object()}}}}, {}, -1, std::nullopt,
       {"[Check_Saldo] Parse Error: missing key 'balance'"}},
      {"e-mail in capitals, phone as a number", {{P, profile("BUDI@MAIL.COM", 6281234567890LL)}}, {}, 1250000,
       Json::array({"budi@mail.com", "6281234567890"}), {}},
      {"phone null", {{P, profile("a@b.c", nullptr)}}, {}, 1250000, Json::array({"a@b.c", "none"}), {}},
      {"profile null after a good balance", {{P, json(nullptr)}}, {}, -1, std::nullopt, {"[Check_Saldo] Parse Error: "}},
      {"no phone", {{P, json{{"profile", {{"email", "a@b.c"}}}}}}, {}, -1, std::nullopt,
       {"[Check_Saldo] Parse Error: missing key 'phone'"}},
      {"only one result for two operations", {}, FakeReply::json(200, json::array({{{"data", TokopediaGqlFake::healthy_data(U)}}})),
       -1, std::nullopt, {"[Check_Saldo] Parse Error: "}},
      {"reset", {}, FakeReply::reset(), -2, std::nullopt, {"[Check_Saldo] Read Timeout: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckRun run([&](TokopediaGqlFake& f) {
      for (const auto& [op, d] : c.data) f.set_data(op, d);
      // A whole-answer override goes on U because it carries the batched POST.
      if (c.reply) f.answer(U, *c.reply);
    });
    // LoginKey is removed first and re-added only when expected, so it stays the last key. It is
    // absent whenever the balance step fails.
    Json expected = HEALTHY;
    expected.erase("LoginKey");
    expected["Saldo"] = c.saldo;
    if (c.login_key) expected["LoginKey"] = *c.login_key;
    EXPECT_EQ(run.result.dump(), expected.dump());
    expect_warnings(run.warnings(), c.warnings);
    EXPECT_EQ(run.fake.received(), ALL_FIVE);
  }
}

// Requests 3 to 5: each fills only its own counter, with its own warning tag.
TEST(TokopediaCounters, CounterOutcomes) {
  // The operations of the third, fourth and fifth POSTs.
  const std::string W(TokopediaGqlFake::CARD_WIDGET), N(TokopediaGqlFake::NOTIFICATION_COUNTER),
      C(TokopediaGqlFake::NOTIFICATION);
  auto widget = [](json entries) { return json{{"fetchCardWidgetData", {{"data", std::move(entries)}}}}; };
  auto orders = [](json v) { return json{{"notifications", {{"sellerOrderStatus", {{"newOrder", std::move(v)}}}}}}; };
  auto chats = [](json v) { return json{{"notifications", {{"chat", {{"unreadsSeller", std::move(v)}}}}}}; };
  struct Case {
    std::string name;
    std::string operation;
    std::optional<json> data;
    std::optional<FakeReply> reply;
    Json changed;  // over HEALTHY
    std::vector<std::string> warnings;
  };
  // Only the first widget entry counts: 4.7 is truncated to 4 and the 99 is ignored. Digit text is
  // trimmed and read (" 8 " gives 8), while a word or a boolean is refused. A closed or reset
  // connection gives -2 and malformed data gives -1, each tagged for its own counter.
  const std::vector<Case> cases = {
      {"discussions as digit text", W, widget(json::array({{{"value", "12"}}})), {}, {{"NotifComment", 12}}, {}},
      {"discussions as a real number", W, widget(json::array({{{"value", 4.7}}, {{"value", 99}}})), {}, {{"NotifComment", 4}}, {}},
      {"no widget entry", W, widget(json::array()), {}, {{"NotifComment", -1}}, {"[NotifComment] Parse Error: "}},
      {"widget data not a list", W, widget(json::object()), {}, {{"NotifComment", -1}}, {"[NotifComment] Parse Error: "}},
      {"entry without value", W, widget(json::array({{{"dataKey", "discussion"}}})), {}, {{"NotifComment", -1}},
       {"[NotifComment] Parse Error: missing key 'value'"}},
      {"discussions reset", W, {}, FakeReply::reset(), {{"NotifComment", -2}}, {"[NotifComment] Read Timeout: "}},
      {"orders as digit text", N, orders(" 8 "), {}, {{"NotifOrderPending", 8}}, {}},
      {"orders as a word", N, orders("delapan"), {}, {{"NotifOrderPending", -1}}, {"[NotifOrderPending] Parse Error: "}},
      {"orders true", N, orders(true), {}, {{"NotifOrderPending", -1}}, {"[NotifOrderPending] Parse Error: "}},
      {"orders answer too short", N, {}, FakeReply::json(200, json::array()), {{"NotifOrderPending", -1}},
       {"[NotifOrderPending] Parse Error: "}},
      {"orders closed", N, {}, FakeReply::closed(), {{"NotifOrderPending", -2}}, {"[NotifOrderPending] Read Timeout: "}},
      {"chats null", C, chats(nullptr), {}, {{"NotifChat", -1}}, {"[Check_Chat] Parse Error: "}},
      {"chats answer an object", C, {}, FakeReply::json(200, {{"data", chats(1)}}), {{"NotifChat", -1}},
       {"[Check_Chat] Parse Error: "}},
      {"chats reset", C, {}, FakeReply::reset(), {{"NotifChat", -2}}, {"[Check_Chat] Read Timeout: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckRun run([&](TokopediaGqlFake& f) {
      if (c.data) f.set_data(c.operation, *c.data);
      if (c.reply) f.answer(c.operation, *c.reply);
    });
    Json expected = HEALTHY;
    // Changed keys already exist in HEALTHY, so overwriting them keeps its key order.
    for (const auto& [k, v] : c.changed.items()) expected[k] = v;
    EXPECT_EQ(run.result.dump(), expected.dump());
    expect_warnings(run.warnings(), c.warnings);
    // A failed counter never stops the remaining requests.
    EXPECT_EQ(run.fake.received(), ALL_FIVE);
  }
}

TEST(TokopediaCounters, TimedOutDiscussionRequestAffectsOnlyItsField) {
  CheckRun run([](TokopediaGqlFake& f) {
    // The reply is held back three seconds past the per-request time-out, so only this request
    // fails with -2; the later ones still run.
    f.answer(TokopediaGqlFake::CARD_WIDGET,
             FakeReply::json(200, json::array()).after(std::chrono::seconds(crawler::REQUEST_TIMEOUT + 3)));
  });
  Json expected = HEALTHY;
  expected["NotifComment"] = -2;
  EXPECT_EQ(run.result.dump(), expected.dump());
  expect_warnings(run.warnings(), {"[NotifComment] Read Timeout: "});
  EXPECT_EQ(run.fake.received(), ALL_FIVE);
}
