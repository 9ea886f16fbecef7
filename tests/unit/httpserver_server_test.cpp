// The server over real loopback sockets, with small handlers standing for the interface's.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "httpserver/application.h"
#include "httpserver/response.h"
#include "httpserver/websocket.h"
#include "httpserver/worker_pool.h"
#include "support/server_thread.h"
#include "support/web_client.h"

namespace kiosdeck::httpserver {
namespace {

using testing::HttpConnection;
using testing::http_request;
using testing::ServerThread;
using testing::WsClient;
using namespace std::chrono_literals;

// Echoes what it was given, synchronously on the loop.
class EchoHandler : public Handler {
 public:
  // Answers on the loop thread. The body is the request body, or the decoded path when no body was
  // sent, so a GET for /echo/abc answers with the 9 characters "/echo/abc". X-Args joins every
  // regex group in brackets, so unmatched optional groups show up as empty "[]".
  void handle(const std::shared_ptr<Exchange>& exchange) override {
    const auto& request = exchange->request();
    Response response;
    response.headers.set("Content-Type", "text/plain");
    response.headers.set("X-Method", request.method);
    std::string args;
    for (const auto& arg : request.args) args += "[" + arg + "]";
    response.headers.set("X-Args", args);
    response.body = request.body.empty() ? request.path : request.body;
    exchange->finish(std::move(response));
  }
  // These headers belong to the route, so they also appear on the 403 answers the server sends
  // without running handle().
  void set_default_headers(Response& response) const override { response.headers.set("Server", "Test Server"); }
};

// Answers from a worker thread after the handler returned.
class WorkerHandler : public Handler {
 public:
  explicit WorkerHandler(WorkerPool& pool) : pool_(pool) {}
  // handle() returns at once. The exchange stays alive because the submitted task holds a copy of
  // the shared pointer, and finish() is then called from a pool thread.
  void handle(const std::shared_ptr<Exchange>& exchange) override {
    pool_.submit([exchange] {
      Response response;
      response.headers.set("Content-Type", "text/html; charset=UTF-8");
      // args.at(0) is the first capture group of "/worker/(.*)". It is always present for this
      // route, but it can be empty.
      response.body = "<p>from worker " + exchange->request().args.at(0) + "</p>";
      exchange->finish(std::move(response));
    });
  }

 private:
  WorkerPool& pool_;
};

class ThrowingHandler : public Handler {
 public:
  // The server turns the exception into a 500 answer and keeps serving other requests.
  void handle(const std::shared_ptr<Exchange>&) override { throw std::runtime_error("handler broke"); }
};

// Drops the exchange without an answer.
class ForgetfulHandler : public Handler {
 public:
  // The exchange is released without finish(). The tests expect the same 500 page as for a thrown
  // exception.
  void handle(const std::shared_ptr<Exchange>&) override {}
};

class StopHandler : public Handler {
 public:
  // Holds a reference to the fixture's pointer rather than a copy. app_ is still being built when
  // this handler is made, and the pointer is only set afterwards in the fixture's constructor
  // body.
  explicit StopHandler(Application*& app) : app_(app) {}
  void handle(const std::shared_ptr<Exchange>& exchange) override {
    // The answer is finished before stop() is called, and the client still receives it.
    exchange->finish(text_response(200, "stopping"));
    app_->stop();
  }

 private:
  Application*& app_;
};

class EchoSocket : public WebSocketHandler {
 public:
  // Keeps only a weak reference, so this handler never keeps a closed connection alive. Greets
  // each new peer with "hello", which every WebSocket test reads first.
  void open(const std::shared_ptr<WebSocketConnection>& connection) override {
    connection_ = connection;
    connection->write_message(std::string("hello"));
  }
  void on_message(std::string message) override {
    auto connection = connection_.lock();
    if (!connection) return;
    // rfind with position 0 tests for the "flood " prefix. Any text after the six-character prefix
    // must parse as an int, or std::stoi throws.
    if (message.rfind("flood ", 0) == 0) {
      // A burst far beyond what the peer reads: the connection must be dropped, not the loop.
      const auto chunk = std::make_shared<const std::string>(64 * 1024, 'x');
      const int count = std::stoi(message.substr(6));
      // The is_open() check stops the burst as soon as the server drops the connection, so the
      // loop stops queueing chunks. Each write shares the same 64 KiB string.
      for (int i = 0; i < count && connection->is_open(); ++i) connection->write_message(chunk);
      return;
    }
    // Every other message is echoed back with a "re: " prefix.
    connection->write_message("re: " + message);
  }

 private:
  std::weak_ptr<WebSocketConnection> connection_;
};

class ServerTest : public ::testing::Test {
 protected:
  // The short idle and body timeouts let the slow-connection test see its closes well inside its
  // 10 s waits.
  static ServerOptions options() {
    ServerOptions options;
    options.idle_timeout = 300ms;
    options.body_timeout = 300ms;
    return options;
  }

  // Route table: the third value on /upload is that route's body limit, 4096 bytes. Members are
  // built in declaration order, so pool_ exists before app_ hands it to WorkerHandler. StopHandler
  // is given app_ptr_, which is still null at that point.
  ServerTest()
      : pool_(4),
        app_({{"/echo/([a-z]*)(/([0-9]+))?", std::make_shared<EchoHandler>()},
              {"/worker/(.*)", std::make_shared<WorkerHandler>(pool_)},
              {"/throw", std::make_shared<ThrowingHandler>()},
              {"/forget", std::make_shared<ForgetfulHandler>()},
              {"/stop", std::make_shared<StopHandler>(app_ptr_)},
              {"/upload", std::make_shared<EchoHandler>(), 4096},
              {"/ws", websocket_route<EchoSocket>()}},
             options()),
        server_(app_) {
    // Only after this line can StopHandler's stop() reach the application.
    app_ptr_ = &app_;
  }

  std::uint16_t port() const { return server_.port(); }

  // Declaration order matters: pool_ and app_ptr_ must precede app_, which uses both during
  // construction, and server_ must follow app_. Destruction runs in reverse, so server_ goes
  // first.
  WorkerPool pool_;
  Application* app_ptr_ = nullptr;
  Application app_;
  ServerThread server_;
};

TEST_F(ServerTest, ListensOnLoopbackOnly) {
  const auto addresses = app_.listening_addresses();
  ASSERT_FALSE(addresses.empty());
  for (const auto& address : addresses) {
    // Every bound address must be loopback, either 127.x or [::1], and must carry the fixture's
    // port.
    EXPECT_TRUE(address.rfind("127.", 0) == 0 || address.rfind("[::1]", 0) == 0) << address;
    EXPECT_TRUE(address.ends_with(":" + std::to_string(port()))) << address;
  }
}

TEST_F(ServerTest, BindingAPortInUseFails) {
  Application other({{"/", std::make_shared<EchoHandler>()}});
  std::string error;
  // The port is already held by the running fixture, so listen() fails and writes a reason into
  // error.
  EXPECT_FALSE(other.listen(port(), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(ServerTest, RoutesWithDecodedGroupsAndDefaultHeaders) {
  const auto reply = http_request(port(), "GET", "/echo/abc/42?x=1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // Groups for /echo/abc/42: group 1 is "abc", group 2 is "/42" (the outer optional group), and
  // group 3 is "42". The query string "?x=1" is not part of the path.
  EXPECT_EQ(reply->header("X-Args"), "[abc][/42][42]");
  EXPECT_EQ(reply->body, "/echo/abc/42");
  EXPECT_EQ(reply->header("Server"), "Test Server");
  // nosniff is expected on every answer. X-Frame-Options is expected only on text/html answers, as
  // the worker test shows.
  EXPECT_EQ(reply->header("X-Content-Type-Options"), "nosniff");
  EXPECT_FALSE(reply->has("X-Frame-Options"));  // not a page

  const auto unmatched = http_request(port(), "GET", "/echo/abc");
  ASSERT_TRUE(unmatched);
  // Without the optional tail, groups 2 and 3 are unmatched and arrive as empty strings.
  EXPECT_EQ(unmatched->header("X-Args"), "[abc][][]");

  const auto nowhere = http_request(port(), "GET", "/nothing/here");
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(nowhere->status, 404);
  EXPECT_NE(nowhere->body.find("404: Not Found"), std::string::npos);

  // %FF decodes to the single byte 0xFF, which is never valid UTF-8, and the request is answered
  // with 400.
  const auto bad_text = http_request(port(), "GET", "/worker/%FF");
  ASSERT_TRUE(bad_text);
  EXPECT_EQ(bad_text->status, 400);
}

TEST_F(ServerTest, WorkerAnswersArriveAndPagesCarryFramingHeaders) {
  HttpConnection connection(port());
  for (int i = 0; i < 3; ++i) {  // one keep-alive connection, answer after answer
    ASSERT_TRUE(connection.send("GET", "/worker/" + std::to_string(i)));
    const auto reply = connection.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "<p>from worker " + std::to_string(i) + "</p>");
    EXPECT_EQ(reply->header("X-Frame-Options"), "DENY");
    // value_or("") turns a missing header into a failed find instead of an exception.
    EXPECT_NE(reply->header("Content-Security-Policy").value_or("").find("frame-ancestors 'none'"), std::string::npos);
  }
}

TEST_F(ServerTest, HandlerFailuresAnswer500AndServingGoesOn) {
  for (const char* target : {"/throw", "/forget"}) {
    const auto reply = http_request(port(), "GET", target);
    ASSERT_TRUE(reply) << target;
    EXPECT_EQ(reply->status, 500) << target;
    // Both failure kinds must produce the identical 500 page.
    EXPECT_EQ(reply->body, "<html><title>500: Internal Server Error</title><body>500: Internal Server Error</body></html>");
  }
  EXPECT_EQ(http_request(port(), "GET", "/echo/ok")->status, 200);
}

TEST_F(ServerTest, HeadKeepsHeadersWithoutBody) {
  HttpConnection connection(port());
  ASSERT_TRUE(connection.send("HEAD", "/echo/abc"));
  // read(true) is used here and for the 101 upgrade answer. Both send headers with no body after
  // them, so the reader must not wait for Content-Length bytes.
  const auto reply = connection.read(true);
  ASSERT_TRUE(reply);
  // 9 is the length of the body a GET would carry, "/echo/abc". HEAD keeps the length but sends no
  // bytes.
  EXPECT_EQ(reply->header("Content-Length"), "9");
  // The connection is still in step: the next answer parses.
  ASSERT_TRUE(connection.send("GET", "/echo/next"));
  const auto next = connection.read();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "/echo/next");
}

TEST_F(ServerTest, RefusesForeignHostsAndCrossSiteRequests) {
  struct Case {
    testing::HeaderList headers;
    int status;
  };
  const std::string own = "localhost:" + std::to_string(port());
  const std::vector<Case> cases = {
      {{{"Host", own}}, 200},
      {{{"Host", "127.0.0.1:" + std::to_string(port())}}, 200},
      {{{"Host", "[::1]:" + std::to_string(port())}}, 200},
      {{{"Host", "evil.example:" + std::to_string(port())}}, 403},
      {{{"Host", "localhost:1"}}, 403},
      {{{"Host", "localhost"}}, 403},
      {{{"Host", own}, {"Sec-Fetch-Site", "cross-site"}}, 403},
      {{{"Host", own}, {"Sec-Fetch-Site", "same-origin"}}, 200},
      {{{"Host", own}, {"Sec-Fetch-Site", "same-site"}}, 403},
      {{{"Host", own}, {"Sec-Fetch-Site", "none"}}, 200},
      {{{"Host", own}, {"Origin", "http://" + own}}, 200},
      {{{"Host", own}, {"Origin", "http://evil.example"}}, 403},
  };
  for (const auto& c : cases) {
    const auto reply = http_request(port(), "POST", "/echo/x", c.headers, "body");
    ASSERT_TRUE(reply);
    // The last header in each case is the one that decides it, so it labels any failure.
    EXPECT_EQ(reply->status, c.status) << c.headers.back().first << ": " << c.headers.back().second;
    EXPECT_EQ(reply->header("X-Content-Type-Options"), "nosniff");
    if (c.status == 403) {
      EXPECT_EQ(reply->header("Server"), "Test Server");  // the route's own default headers
      EXPECT_NE(reply->body.find("Forbidden"), std::string::npos);
      EXPECT_FALSE(reply->has("X-Method"));  // the handler never ran
    }
  }
  // A request without Host at all (HTTP/1.0).
  HttpConnection connection(port());
  // HTTP/1.0 without any Host header is refused rather than assumed to be local.
  ASSERT_TRUE(connection.send_raw("GET /echo/x HTTP/1.0\r\n\r\n"));
  const auto reply = connection.read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 403);
}

TEST_F(ServerTest, BodyLimitsArePerRoute) {
  const std::string small(4096, 'a');
  const std::string big(4097, 'b');
  // The per-route limit is inclusive: 4096 bytes pass and 4097 are refused with 413.
  EXPECT_EQ(http_request(port(), "POST", "/upload", {}, small)->status, 200);
  EXPECT_EQ(http_request(port(), "POST", "/upload", {}, big)->status, 413);
  // The default limit of 1 MiB, announced by Content-Length...
  const std::string json_body(DEFAULT_BODY_LIMIT + 1, ' ');
  const auto refused = http_request(port(), "POST", "/echo/x", {}, json_body);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 413);
  // A body of exactly DEFAULT_BODY_LIMIT bytes is still accepted.
  EXPECT_EQ(http_request(port(), "POST", "/echo/x", {}, std::string(DEFAULT_BODY_LIMIT, ' '))->status, 200);
  // ...and found only while reading a chunked body.
  HttpConnection chunked(port());
  // The chunk size 1001 is hexadecimal, so 0x1001 = 4097 bytes. That is one byte over the /upload
  // limit, and it only becomes known while the body is being read.
  ASSERT_TRUE(chunked.send_raw("POST /upload HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) +
                               "\r\nTransfer-Encoding: chunked\r\n\r\n1001\r\n" + big.substr(0, 4097) + "\r\n0\r\n\r\n"));
  const auto reply = chunked.read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 413);
  // The rest of the chunked body is left unread, so the server does not keep the connection.
  EXPECT_FALSE(reply->keep_alive);
}

TEST_F(ServerTest, ExpectContinueIsAnswered) {
  HttpConnection connection(port());
  // With Expect: 100-continue, the server answers 100 before the client sends the 5 body bytes.
  // The final answer then echoes those bytes.
  ASSERT_TRUE(connection.send_raw("PUT /upload HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) +
                                  "\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n"));
  const auto interim = connection.read();
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->status, 100);
  ASSERT_TRUE(connection.send_raw("hello"));
  const auto reply = connection.read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "hello");
}

TEST_F(ServerTest, MalformedRequestsAreAnsweredAndOthersStillServed) {
  const std::vector<std::string> broken = {
      "GARBAGE\r\n\r\n",
      "GET /echo/x HTTP/9.9\r\nHost: x\r\n\r\n",
      "GET echo HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) + "\r\n\r\n",
      "POST /echo/x HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) + "\r\nContent-Length: x\r\n\r\n",
      "GET /echo/x HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) + "\r\nX-Big: " + std::string(20000, 'h') +
          "\r\n\r\n",
  };
  // The second request carries Host: x, which would otherwise get 403. Its unsupported version
  // yields 400, so the version is checked before the host. The 20000-byte header gets 431.
  const std::vector<int> expected = {400, 400, 400, 400, 431};
  for (std::size_t i = 0; i < broken.size(); ++i) {
    HttpConnection connection(port());
    ASSERT_TRUE(connection.send_raw(broken[i]));
    const auto reply = connection.read();
    ASSERT_TRUE(reply) << i;
    EXPECT_EQ(reply->status, expected[i]) << i;
    // After each error answer, the server closes that connection itself.
    EXPECT_TRUE(connection.closed_by_server(5s)) << i;
  }
  EXPECT_EQ(http_request(port(), "GET", "/echo/fine")->status, 200);
}

TEST_F(ServerTest, IdleAndSlowConnectionsAreClosed) {
  HttpConnection idle(port());
  ASSERT_TRUE(idle.connected());
  EXPECT_TRUE(idle.closed_by_server(10s));

  HttpConnection slow_header(port());
  // The header is cut off mid-line and never finished.
  ASSERT_TRUE(slow_header.send_raw("GET /echo/x HTTP/1.1\r\nHost: local"));
  EXPECT_TRUE(slow_header.closed_by_server(10s));

  HttpConnection slow_body(port());
  // Only 3 of the 10 announced body bytes are sent.
  ASSERT_TRUE(slow_body.send_raw("POST /echo/x HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) +
                                 "\r\nContent-Length: 10\r\n\r\nabc"));
  EXPECT_TRUE(slow_body.closed_by_server(10s));

  // Keep-alive after an answer: closed once idle.
  HttpConnection kept(port());
  ASSERT_TRUE(kept.send("GET", "/echo/x"));
  ASSERT_TRUE(kept.read());
  EXPECT_TRUE(kept.closed_by_server(10s));
}

TEST_F(ServerTest, PeriodicTimerTicksOnTheLoop) {
  std::atomic<int> ticks{0};
  std::atomic<bool> on_loop{true};
  // on_loop runs the lambda on the loop thread and returns its value, here the timer handle, so it
  // waits for the lambda to run.
  auto timer = server_.on_loop([&] {
    return app_.add_periodic_timer(5ms, [&] {
      // Ticks run on the loop thread but are counted from the test thread, which is why the
      // counters are atomics.
      if (!app_.on_loop_thread()) on_loop = false;
      ++ticks;
    });
  });
  while (ticks < 3) std::this_thread::sleep_for(1ms);
  server_.on_loop([&] {
    timer->stop();
    return 0;
  });
  const int stopped_at = ticks;
  // A further round trip through the loop gives any tick that was already due a chance to run
  // before the count is compared.
  server_.on_loop([] { return 0; });
  EXPECT_EQ(ticks, stopped_at);
  EXPECT_TRUE(on_loop);
}

TEST_F(ServerTest, WebSocketHandshakeAndOwnQueue) {
  WsClient client;
  ASSERT_EQ(client.connect(port()), 101);
  // The route's default headers belong to HTTP answers, not to the handshake.
  for (const auto& [name, value] : client.handshake_headers()) EXPECT_NE(value, "Test Server") << name;
  EXPECT_EQ(client.read(), "hello");
  ASSERT_TRUE(client.write("ping"));
  EXPECT_EQ(client.read(), "re: ping");
}

TEST_F(ServerTest, WebSocketRefusals) {
  const std::string own = "localhost:" + std::to_string(port());
  WsClient foreign_origin;
  // Origins naming a foreign host or another port are refused, as is a foreign Host header. Only
  // an Origin equal to the server's own host is upgraded.
  EXPECT_EQ(foreign_origin.connect(port(), "/ws", {{"Origin", "http://evil.example:" + std::to_string(port())}}), 403);
  WsClient other_port_origin;
  EXPECT_EQ(other_port_origin.connect(port(), "/ws", {{"Origin", "http://localhost:1"}}), 403);
  WsClient foreign_host;
  EXPECT_EQ(foreign_host.connect(port(), "/ws", {}, "attacker.example:" + std::to_string(port())), 403);
  WsClient own_origin;
  EXPECT_EQ(own_origin.connect(port(), "/ws", {{"Origin", "http://" + own}}), 101);

  // A plain GET without upgrade headers gets 400, and a POST to the WebSocket route gets 405.
  const auto plain = http_request(port(), "GET", "/ws");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 400);
  EXPECT_EQ(http_request(port(), "POST", "/ws")->status, 405);
}

TEST_F(ServerTest, BrokenFramesAndOversizedMessagesCloseOnlyThatPage) {
  WsClient healthy;
  ASSERT_EQ(healthy.connect(port()), 101);
  ASSERT_EQ(healthy.read(), "hello");

  WsClient oversized;
  ASSERT_EQ(oversized.connect(port()), 101);
  ASSERT_EQ(oversized.read(), "hello");
  // One byte over websocket_message_limit closes that connection only.
  ASSERT_TRUE(oversized.write(std::string(app_.options().websocket_message_limit + 1, 'x')));
  EXPECT_TRUE(oversized.closed_by_server(10s));

  // An unmasked client frame breaks the protocol.
  HttpConnection raw(port());
  ASSERT_TRUE(raw.send_raw("GET /ws HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) +
                           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"));
  const auto upgraded = raw.read(true);
  ASSERT_TRUE(upgraded);
  EXPECT_EQ(upgraded->status, 101);
  ASSERT_TRUE(raw.send_raw(std::string("\x81\x02hi", 4)));
  EXPECT_TRUE(raw.closed_by_server(10s));

  // The healthy connection still gets its echo after the other two were closed.
  ASSERT_TRUE(healthy.write("still there?"));
  EXPECT_EQ(healthy.read(), "re: still there?");
}

TEST_F(ServerTest, SlowPageIsDisconnectedWithoutBlockingOthers) {
  WsClient fast;
  ASSERT_EQ(fast.connect(port()), 101);
  ASSERT_EQ(fast.read(), "hello");

  WsClient slow;
  // The receive buffer is set before connect, so this client accepts little of the burst and its
  // backlog on the server keeps growing.
  slow.set_receive_buffer(4096);
  ASSERT_EQ(slow.connect(port()), 101);
  ASSERT_EQ(slow.read(), "hello");
  // 24 MiB queued at once, never read: the page's backlog passes 8 MiB and it is dropped.
  ASSERT_TRUE(slow.write("flood 384"));

  // The fast client is served while the slow one's backlog builds, so the loop is not blocked by
  // it.
  ASSERT_TRUE(fast.write("after the flood"));
  EXPECT_EQ(fast.read(), "re: after the flood");
  EXPECT_TRUE(slow.closed_by_server(20s));
}

TEST_F(ServerTest, StopEndsTheLoopAfterTheCurrentHandler) {
  const auto reply = http_request(port(), "GET", "/stop");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "stopping");
}

TEST(WorkerPool, RunsInSubmissionOrderBeyondItsThreads) {
  std::vector<int> order;
  std::mutex order_mutex;  // guards order
  {
    WorkerPool pool(1);
    // One thread and 50 tasks: the index each task records must equal its position, which shows
    // first-in, first-out order.
    for (int i = 0; i < 50; ++i) {
      pool.submit([&, i] {
        std::lock_guard lock(order_mutex);
        order.push_back(i);
      });
    }
    while (pool.queued() > 0) std::this_thread::sleep_for(1ms);
    // The pool never grows past the one thread it was allowed.
    EXPECT_EQ(pool.thread_count(), 1U);
  }
  ASSERT_GE(order.size(), 49U);
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(i));
}

TEST(WorkerPool, GrowsUpToItsLimitAndSurvivesThrowingWork) {
  WorkerPool pool(3);
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::atomic<bool> release{false};
  std::atomic<int> done{0};
  // This task throws, yet the 6 tasks after it still run, and three of them run at once.
  pool.submit([] { throw std::runtime_error("work broke"); });
  for (int i = 0; i < 6; ++i) {
    pool.submit([&] {
      const int now = ++running;
      int seen = peak.load();
      // Raises peak to the highest number of tasks running together. compare_exchange_weak reloads
      // seen on failure, so the loop retries until peak is at least now.
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      while (!release) std::this_thread::sleep_for(1ms);
      --running;
      ++done;
    });
  }
  while (peak < 3) std::this_thread::sleep_for(1ms);
  // Three blocked tasks mean three threads, the limit, and no more are started for the remaining
  // three.
  EXPECT_EQ(pool.thread_count(), 3U);
  release = true;
  while (done < 6) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(peak, 3);
}

}  // namespace
}  // namespace kiosdeck::httpserver
