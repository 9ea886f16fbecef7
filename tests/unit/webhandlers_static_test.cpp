// The static file handler over real sockets.
#include <gtest/gtest.h>

#include "httpserver/application.h"
#include "support/server_thread.h"
#include "support/temp_dir.h"
#include "support/web_client.h"
#include "webhandlers/webpages/my_static_file_handler.h"
#include "webhandlers/webpages/static_file.h"

namespace kiosdeck::webhandlers {
namespace {

using testing::HttpConnection;
using testing::http_request;
using testing::ServerThread;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// Expected Cache-Control on every 200 reply in ServesFilesWithTypesAndNoCaching and on every 304
// in ValidatorsGive304, so the handler must add it to both kinds of reply.
constexpr const char* kNoCache = "no-store, no-cache, must-revalidate, max-age=0";

class StaticTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir_ exists before prepare(dir_) fills it and html_
  // is set before the handler is made. The single route "/(.*)" sends every path to one
  // MyStaticFileHandler rooted at html_.
  StaticTest() : html_(prepare(dir_)), app_({{"/(.*)", std::make_shared<MyStaticFileHandler>(html_)}}), server_(app_) {}

  // Builds the served tree under dir/html and puts secret.txt one level above it, outside the
  // root, so the refusal cases can check that its text never comes back.
  static fs::path prepare(const TempDir& dir) {
    const auto html = dir.path() / "html";
    fs::create_directories(html / "assets" / "img");
    fs::create_directories(html / "docs");
    // A folder with no index.html inside, so "/empty/" has nothing to serve and expects 404.
    fs::create_directories(html / "empty");
    write_file(html / "main.html", "<p>main</p>");
    write_file(html / "assets" / "style.css", "body { color: red; }");
    write_file(html / "assets" / "script.js", "export const x = 1;");
    // Four raw bytes, not text, so the test checks that the body passes through byte for byte and
    // gets no charset.
    write_file(html / "assets" / "img" / "60.jpg", std::string("\xFF\xD8\xFF\xE0", 4));
    write_file(html / "docs" / "index.html", "<p>docs</p>");
    write_file(html / "digits.txt", "0123456789");
    // The space in the name is requested as "%20", so serving it shows the target is
    // percent-decoded before the file is looked up.
    write_file(html / "my file.json", "{}");
    write_file(dir.path() / "secret.txt", "secret");
    // A link inside the root that points to a file outside it; "/leak.txt" must give 403.
    fs::create_symlink(dir.path() / "secret.txt", html / "leak.txt");
    // A folder link to the temp dir, so "/up/secret.txt" leaves the root through a folder rather
    // than through a file link.
    fs::create_directory_symlink(dir.path(), html / "up");
    // A link whose target stays inside the root is served (200 for "/inside.txt"), so a link is
    // judged by where it leads, not refused just for being a link.
    fs::create_symlink(html / "digits.txt", html / "inside.txt");
    return html;
  }

  // The port the server thread listens on; every request in these tests goes to it.
  std::uint16_t port() const { return server_.port(); }

  // Members are destroyed in reverse order, so server_ goes first and dir_ last, after app_.
  TempDir dir_;
  fs::path html_;
  httpserver::Application app_;
  ServerThread server_;
};

TEST_F(StaticTest, ServesFilesWithTypesAndNoCaching) {
  struct Case {
    std::string target;
    std::string type;
    std::string body;
  };
  // Text types carry "; charset=UTF-8" and the jpeg and json types do not. "/docs/" serves
  // docs/index.html.
  const std::vector<Case> cases = {
      {"/main.html", "text/html; charset=UTF-8", "<p>main</p>"},
      {"/assets/style.css", "text/css; charset=UTF-8", "body { color: red; }"},
      {"/assets/script.js", "text/javascript; charset=UTF-8", "export const x = 1;"},
      {"/assets/img/60.jpg", "image/jpeg", std::string("\xFF\xD8\xFF\xE0", 4)},
      {"/my%20file.json", "application/json", "{}"},
      {"/inside.txt", "text/plain; charset=UTF-8", "0123456789"},
      {"/docs/", "text/html; charset=UTF-8", "<p>docs</p>"},
  };
  // Besides type and body, every 200 must carry the no-cache value, the Server name and both
  // validators, ETag and Last-Modified.
  for (const auto& c : cases) {
    const auto reply = http_request(port(), "GET", c.target);
    ASSERT_TRUE(reply) << c.target;
    EXPECT_EQ(reply->status, 200) << c.target;
    EXPECT_EQ(reply->header("Content-Type"), c.type) << c.target;
    EXPECT_EQ(reply->body, c.body) << c.target;
    EXPECT_EQ(reply->header("Cache-Control"), kNoCache) << c.target;
    EXPECT_EQ(reply->header("Server"), "KiosDeck Local Server") << c.target;
    EXPECT_TRUE(reply->has("ETag")) << c.target;
    EXPECT_TRUE(reply->has("Last-Modified")) << c.target;
  }
}

TEST_F(StaticTest, RefusesAndMisses) {
  struct Case {
    std::string target;
    int status;
  };
  // 403 covers escapes by "..", whether written literally, percent-encoded in either case or
  // joined by an encoded slash, plus a doubled leading slash and the two links that point outside.
  // 404 covers absent files, the empty folder, and "/" because html has no index.html.
  // "digits.txt%00.css" must give 404, not digits.txt.
  const std::vector<Case> cases = {
      {"/../secret.txt", 403},          {"/%2e%2e/secret.txt", 403},     {"/assets/%2E%2E/%2e%2e/secret.txt", 403},
      {"/assets/..%2f..%2fsecret.txt", 403}, {"//etc/passwd", 403},      {"/leak.txt", 403},
      {"/up/secret.txt", 403},          {"/missing.css", 404},           {"/assets/missing/x.js", 404},
      {"/empty/", 404},                 {"/index.html", 404},            {"/", 404},
      {"/digits.txt%00.css", 404},
  };
  for (const auto& c : cases) {
    const auto reply = http_request(port(), "GET", c.target);
    ASSERT_TRUE(reply) << c.target;
    EXPECT_EQ(reply->status, c.status) << c.target;
    EXPECT_EQ(reply->header("Server"), "KiosDeck Local Server") << c.target;
    // Whatever the status, no reply body may contain the text of secret.txt.
    EXPECT_EQ(reply->body.find("secret"), std::string::npos) << c.target;
  }
}

// A folder named without its trailing slash gets 301 to the same path plus "/". The query "?x=1"
// is dropped, so Location is "/docs/".
TEST_F(StaticTest, FolderWithoutSlashIsRedirected) {
  const auto reply = http_request(port(), "GET", "/docs?x=1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 301);
  EXPECT_EQ(reply->header("Location"), "/docs/");
  // A doubled leading slash names an absolute path, never a redirect to "//docs/" (another host).
  const auto doubled = http_request(port(), "GET", "//docs");
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->status, 403);
  EXPECT_FALSE(doubled->has("Location"));
  // "/.//docs" starts with "/." rather than "//", so it is redirected, and Location keeps its path
  // form unchanged ("/.//docs/").
  const auto dotted = http_request(port(), "GET", "/.//docs");
  ASSERT_TRUE(dotted);
  EXPECT_EQ(dotted->status, 301);
  EXPECT_EQ(dotted->header("Location"), "/.//docs/");
}

// The validators come from a plain first GET and are then sent back in the conditional headers.
TEST_F(StaticTest, ValidatorsGive304) {
  const auto first = http_request(port(), "GET", "/assets/style.css");
  ASSERT_TRUE(first);
  const auto etag = first->header("ETag").value();
  const auto modified = first->header("Last-Modified").value();

  struct Case {
    testing::HeaderList headers;
    int status;
  };
  // If-None-Match gives 304 when the tag appears in a list, in weak "W/" form, or as "*".
  // If-Modified-Since equal to Last-Modified gives 304, while the epoch or an unparseable date
  // gives 200.
  const std::vector<Case> cases = {
      {{{"If-None-Match", etag}}, 304},
      {{{"If-None-Match", "\"other\", " + etag}}, 304},
      {{{"If-None-Match", "W/" + etag}}, 304},
      {{{"If-None-Match", "*"}}, 304},
      {{{"If-None-Match", "\"other\""}}, 200},
      {{{"If-Modified-Since", modified}}, 304},
      {{{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}, 200},
      {{{"If-Modified-Since", "not a date"}}, 200},
      // If-None-Match wins over If-Modified-Since.
      {{{"If-None-Match", "\"other\""}, {"If-Modified-Since", modified}}, 200},
  };
  for (const auto& c : cases) {
    const auto reply = http_request(port(), "GET", "/assets/style.css", c.headers);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status) << c.headers.front().second;
    // A 304 has an empty body but still repeats the ETag and the no-cache header.
    if (c.status == 304) {
      EXPECT_EQ(reply->body, "");
      EXPECT_EQ(reply->header("ETag"), etag);
      EXPECT_EQ(reply->header("Cache-Control"), kNoCache);
    }
  }
  // A changed file gets a new tag.
  write_file(html_ / "assets" / "style.css", "body { color: blue; }");
  // The old tag no longer matches the rewritten file, so the full 200 reply returns the new text.
  const auto changed = http_request(port(), "GET", "/assets/style.css", {{"If-None-Match", etag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "body { color: blue; }");
}

TEST_F(StaticTest, ByteRanges) {
  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string content_range;
  };
  const std::vector<Case> cases = {
      {"bytes=0-3", 206, "0123", "bytes 0-3/10"},
      {"bytes=5-", 206, "56789", "bytes 5-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=8-100", 206, "89", "bytes 8-9/10"},
      {"bytes=-100", 206, "0123456789", "bytes 0-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=-0", 416, "", "bytes */10"},
      {"bytes=5-2", 200, "0123456789", ""},
      {"bytes=0-1,4-5", 200, "0123456789", ""},
      {"items=0-1", 200, "0123456789", ""},
  };
  for (const auto& c : cases) {
    const auto reply = http_request(port(), "GET", "/digits.txt", {{"Range", c.range}});
    ASSERT_TRUE(reply) << c.range;
    EXPECT_EQ(reply->status, c.status) << c.range;
    if (c.status != 416) EXPECT_EQ(reply->body, c.body) << c.range;
    // value_or("") lets replies without Content-Range compare equal to the empty expectation.
    EXPECT_EQ(reply->header("Content-Range").value_or(""), c.content_range) << c.range;
  }
  const auto etag = http_request(port(), "GET", "/digits.txt")->header("ETag").value();
  // If-Range with the current ETag keeps the range (206). A stale tag drops it, so the whole file
  // comes back with 200.
  EXPECT_EQ(http_request(port(), "GET", "/digits.txt", {{"Range", "bytes=0-1"}, {"If-Range", etag}})->status, 206);
  EXPECT_EQ(http_request(port(), "GET", "/digits.txt", {{"Range", "bytes=0-1"}, {"If-Range", "\"old\""}})->status, 200);
}

// One connection carries two HEADs and then a GET, so a HEAD reply must leave no body bytes
// behind; otherwise the final GET would not read exactly "0123456789". Content-Length still states
// what a GET would send: 10 for the whole file, 3 for bytes=2-4.
TEST_F(StaticTest, HeadGivesHeadersOnly) {
  HttpConnection connection(port());
  ASSERT_TRUE(connection.send("HEAD", "/digits.txt"));
  const auto reply = connection.read(true);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->header("Content-Length"), "10");
  EXPECT_EQ(reply->header("Content-Type"), "text/plain; charset=UTF-8");
  EXPECT_EQ(reply->body, "");
  ASSERT_TRUE(connection.send("HEAD", "/digits.txt", {{"Range", "bytes=2-4"}}));
  const auto partial = connection.read(true);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->status, 206);
  EXPECT_EQ(partial->header("Content-Length"), "3");
  ASSERT_TRUE(connection.send("GET", "/digits.txt"));
  EXPECT_EQ(connection.read()->body, "0123456789");
}

// 784111777 seconds after the epoch formats as "Sun, 06 Nov 1994 08:49:37 GMT" and parses back to
// the same number. The dashed two-digit-year form and an unknown month name give no value.
TEST(StaticFile, HttpDatesReadBack) {
  EXPECT_EQ(http_date(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  EXPECT_FALSE(parse_http_date("Sunday, 06-Nov-94 08:49:37 GMT"));
  EXPECT_FALSE(parse_http_date("Sun, 06 Xyz 1994 08:49:37 GMT"));
}

}  // namespace
}  // namespace kiosdeck::webhandlers
