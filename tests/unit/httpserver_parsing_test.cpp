/*
 * Tests the request-parsing pieces of the local HTTP server: percent-unescaping and target
 * splitting, query argument lookup, the regex router, the Host and Origin checks that keep the
 * server to localhost, and multipart upload parsing. The router matches patterns against the
 * still-encoded path and decodes only the captured groups, flagging whether they are valid UTF-8.
 * The guard tests fix the accepted hosts and which Origin and Sec-Fetch-Site headers make a
 * request count as cross-site.
 */
#include <gtest/gtest.h>

#include "httpserver/multipart.h"
#include "httpserver/request.h"
#include "httpserver/request_guard.h"
#include "httpserver/router.h"
#include "httpserver/url.h"

namespace kiosdeck::httpserver {
namespace {

TEST(Url, Unescape) {
  struct Case {
    std::string in;
    bool plus;
    std::string out;
  };
  // Malformed or truncated escapes stay as literal text rather than failing. '+' becomes a space
  // only when the flag asks for it, as in query strings. %00 yields a real NUL byte, and escaped
  // dots decode to '..'.
  const std::vector<Case> cases = {
      {"a%20b", false, "a b"},       {"a+b", false, "a+b"},           {"a+b", true, "a b"},
      {"%41%42%43", false, "ABC"},   {"%zz", false, "%zz"},           {"%4", false, "%4"},
      {"%", false, "%"},             {"100%", false, "100%"},         {"%C3%A9", false, "\xC3\xA9"},
      {"%2e%2E/x", false, "../x"},   {"%00", false, std::string(1, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(url_unescape(c.in, c.plus), c.out) << c.in;
}

TEST(Url, SplitTargetAndQuery) {
  // Only the first '?' splits the target, so later ones stay in the query. An empty query after
  // '?' looks the same as no '?' at all.
  EXPECT_EQ(split_target("/a/b?x=1&y").path, "/a/b");
  EXPECT_EQ(split_target("/a/b?x=1&y").query, "x=1&y");
  EXPECT_EQ(split_target("/a?").query, "");
  EXPECT_EQ(split_target("/a").query, "");
  EXPECT_EQ(split_target("/a?b?c").query, "b?c");

  Request request;
  // For a repeated name, query_argument returns the last value and query_arguments returns all of
  // them in order, each unescaped with '+' as space. A bare name gives an empty value; a missing
  // name gives no value.
  request.query = "name=a+b&x=1&name=%C3%A9&flag&&=v";
  EXPECT_EQ(request.query_argument("name"), "\xC3\xA9");
  EXPECT_EQ(request.query_arguments("name"), (std::vector<std::string>{"a b", "\xC3\xA9"}));
  EXPECT_EQ(request.query_argument("flag"), "");
  EXPECT_FALSE(request.query_argument("missing"));
}

TEST(Router, MatchesWholeEncodedPathInOrderWithDecodedGroups) {
  // Patterns are tried in order and must match the whole path. The first match wins, so the final
  // catch-all takes whatever the earlier patterns reject.
  const Router router({"/api/profiles/?([0-9,]*)", "/api/profile/([0-9]*)/([a-zA-Z0-9_-]*)",
                       "/api/bot/(start|stop|status)", "/api/auto_login/([0-9,]+|all|unlogin)", "/ws", "/",
                       "/(.*)"});
  struct Case {
    std::string path;
    std::size_t index;
    std::vector<std::string> args;
  };
  // The catch-all gets the decoded path without its leading '/'. '/ws/' misses '/ws' because
  // matching covers the whole path, and an optional '/?' lets '/api/profiles' match with an empty
  // group.
  const std::vector<Case> cases = {
      {"/api/profiles", 0, {""}},
      {"/api/profiles/", 0, {""}},
      {"/api/profiles/1,2,3", 0, {"1,2,3"}},
      {"/api/profiles/1,x", 6, {"api/profiles/1,x"}},
      {"/api/profile//open", 1, {"", "open"}},
      {"/api/profile/7/refresh_status", 1, {"7", "refresh_status"}},
      {"/api/bot/start", 2, {"start"}},
      {"/api/bot/starts", 6, {"api/bot/starts"}},
      {"/api/auto_login/all", 3, {"all"}},
      {"/ws", 4, {}},
      {"/ws/", 6, {"ws/"}},
      {"/", 5, {}},
      {"/assets/my%20style.css", 6, {"assets/my style.css"}},
      {"/%2e%2e/secret", 6, {"../secret"}},
      // The pattern sees the encoded path: an encoded digit is not a digit.
      {"/api/profile/%31/x", 6, {"api/profile/1/x"}},
  };
  for (const auto& c : cases) {
    const auto match = router.match(c.path);
    ASSERT_TRUE(match) << c.path;
    EXPECT_EQ(match->index, c.index) << c.path;
    EXPECT_EQ(match->args, c.args) << c.path;
    EXPECT_TRUE(match->args_valid_utf8) << c.path;
  }
  EXPECT_FALSE(Router({"/only"}).match("/other"));
  // A decoded group that is not valid UTF-8 still matches, but args_valid_utf8 is false.
  EXPECT_FALSE(router.match("/%FF")->args_valid_utf8);
}

// A group that took no part in the match yields an empty string, so args keeps one entry per
// group, nested groups included.
TEST(Router, UnmatchedOptionalGroupGivesEmptyText) {
  const Router router({"/a(/(x))?(y)?"});
  const auto match = router.match("/a");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->args, (std::vector<std::string>{"", "", ""}));
}

// An unbalanced pattern throws when the router is built, not when it matches.
TEST(Router, RefusesBadPattern) { EXPECT_THROW(Router({"/a("}), std::invalid_argument); }

TEST(RequestGuard, HostAllowList) {
  struct Case {
    std::string host;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"localhost:9915", true},      {"LOCALHOST:9915", true},     {"127.0.0.1:9915", true},
      {"[::1]:9915", true},          {"localhost", false},         {"localhost:9916", false},
      {"evil.example:9915", false},  {"127.0.0.2:9915", false},    {"localhost.:9915", false},
      {"localhost:9915:1", false},   {"", false},                  {"[::1]", false},
      {"localhost:09915", true},     {"localhost:99150", false},   {"user@localhost:9915", false},
      {"192.168.1.5:9915", false},   {"[::ffff:127.0.0.1]:9915", false},
  };
  for (const auto& c : cases) EXPECT_EQ(host_allowed(c.host, 9915), c.allowed) << c.host;
  // With port 80, a Host header without a port is accepted as well as one with ':80'.
  EXPECT_TRUE(host_allowed("localhost", 80));
  EXPECT_TRUE(host_allowed("localhost:80", 80));
}

TEST(RequestGuard, CrossSiteRefusal) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    bool refused;
  };
  const std::vector<Case> cases = {
      {{{"Host", "localhost:9915"}}, false},
      {{{"Host", "localhost:9915"}, {"Origin", "http://localhost:9915"}}, false},
      {{{"Host", "127.0.0.1:9915"}, {"Origin", "http://127.0.0.1:9915"}}, false},
      {{{"Host", "localhost:9915"}, {"Sec-Fetch-Site", "same-origin"}}, false},
      {{{"Host", "localhost:9915"}, {"Sec-Fetch-Site", "none"}}, false},
      {{{"Host", "localhost:9915"}, {"Sec-Fetch-Site", "cross-site"}}, true},
      {{{"Host", "localhost:9915"}, {"Sec-Fetch-Site", "same-site"}}, true},
      {{{"Host", "localhost:9915"}, {"Sec-Fetch-Site", "SAME-ORIGIN"}}, false},
      {{{"Host", "localhost:9915"}, {"Origin", "http://evil.example"}}, true},
      {{{"Host", "localhost:9915"}, {"Origin", "http://localhost:9916"}}, true},
      {{{"Host", "localhost:9915"}, {"Origin", "https://localhost:9915"}}, true},
      {{{"Host", "localhost:9915"}, {"Origin", "null"}}, true},
      {{{"Host", "localhost:9915"}, {"Origin", "http://127.0.0.1:9915"}}, true},
  };
  for (const auto& c : cases) {
    Headers headers;
    for (const auto& [k, v] : c.headers) headers.add(k, v);
    // The failure message prints the last header value added for the case.
    EXPECT_EQ(cross_site_refusal(headers).has_value(), c.refused) << c.headers.back().second;
  }
}

TEST(RequestGuard, WebSocketOriginMustNameTheHost) {
  struct Case {
    std::string host;
    std::optional<std::string> origin;
    bool ok;
  };
  // A missing Origin is accepted. Otherwise its host and port must equal the Host header, ignoring
  // case, so another loopback name, another port or unparseable text fails.
  const std::vector<Case> cases = {
      {"localhost:9915", std::nullopt, true},
      {"localhost:9915", "http://localhost:9915", true},
      {"localhost:9915", "http://LOCALHOST:9915", true},
      {"localhost:9915", "http://127.0.0.1:9915", false},
      {"localhost:9915", "http://localhost:1234", false},
      {"localhost:9915", "http://evil.example:9915", false},
      {"localhost:9915", "garbage", false},
      {"localhost", "http://localhost", true},
  };
  for (const auto& c : cases) {
    Headers headers;
    headers.add("Host", c.host);
    if (c.origin) headers.add("Origin", *c.origin);
    EXPECT_EQ(origin_matches_host(headers), c.ok) << c.origin.value_or("(none)");
  }
}

TEST(Multipart, ParsesFieldsAndFiles) {
  // The first file body holds CRLF and a line starting with '--Xy' that is only a prefix of the
  // boundary, so it must stay in the body. The filename uses backslash-escaped quotes. The second
  // file has no Content-Type and an empty body.
  const std::string body =
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
      "hello\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"file_import\"; filename=\"profiles \\\"A\\\".xlsx\"\r\n"
      "Content-Type: application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\r\n\r\n"
      "PK\x03\x04\r\nbinary\r\n--Xy not a boundary\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"file_import\"; filename=\"second.bin\"\r\n\r\n"
      "\r\n"
      "--XyZ--\r\n";
  const auto form = parse_form_upload("multipart/form-data; boundary=XyZ", body);
  ASSERT_TRUE(form);
  ASSERT_EQ(form->arguments.size(), 1U);
  EXPECT_EQ(*form->first_argument("note"), "hello");
  ASSERT_EQ(form->files.size(), 2U);
  const UploadedFile* file = form->first_file("file_import");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->filename, "profiles \"A\".xlsx");
  EXPECT_EQ(file->content_type, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  // The CRLF before the next boundary belongs to the delimiter and is stripped, while the CRLF
  // inside the body is kept.
  EXPECT_EQ(file->body, std::string("PK\x03\x04\r\nbinary\r\n--Xy not a boundary"));
  EXPECT_EQ(form->files[1].second.body, "");
  // A part without a Content-Type header gets 'application/unknown'.
  EXPECT_EQ(form->files[1].second.content_type, "application/unknown");
  EXPECT_EQ(form->first_file("other"), nullptr);
}

TEST(Multipart, RefusesWhatIsNotAForm) {
  // multipart_boundary needs a multipart/form-data type, with case ignored, plus a boundary
  // parameter among the others. A quoted boundary comes back without its quotes.
  EXPECT_FALSE(multipart_boundary("application/json"));
  EXPECT_FALSE(multipart_boundary("multipart/form-data"));
  EXPECT_EQ(multipart_boundary("Multipart/Form-Data; charset=x; boundary=\"a b\""), "a b");
  // Refused: an empty or boundary-less body, a missing closing delimiter, a disposition other than
  // form-data, a part without a name, and text directly after a boundary.
  const std::vector<std::string> broken = {
      "",
      "no boundary at all",
      "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno closing",
      "--B\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--B--",
      "--B\r\nContent-Disposition: form-data\r\n\r\nx\r\n--B--",
      "--Bjunk",
  };
  for (const auto& body : broken) EXPECT_FALSE(parse_multipart_form_data("B", body)) << body;
  // A body holding only the closing delimiter is a valid form with no parts.
  const auto empty = parse_multipart_form_data("B", "--B--\r\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->files.empty());
}

}  // namespace
}  // namespace kiosdeck::httpserver
