// The live channel over real sockets. The drain is run by hand here, one tick per call, so the
// number of messages per tick is seen exactly; the timer itself is covered by
// webhandlers_broadcast_timer_test.
#include <gtest/gtest.h>

#include <thread>

#include "httpserver/application.h"
#include "support/server_thread.h"
#include "support/web_client.h"
#include "webhandlers/websocket/ws_broadcaster.h"
#include "webhandlers/websocket/ws_handler.h"

namespace kiosdeck::webhandlers {
namespace {

using testing::http_request;
using testing::ServerThread;
using testing::WsClient;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

class LiveChannelTest : public ::testing::Test {
 protected:
  // WSBroadcaster keeps its queue in static state shared by all tests, so anything left queued is
  // drained before this test starts.
  LiveChannelTest() : app_({{"/ws", WSHandler::route()}}), server_(app_) {
    // Left over from a test before: nothing may leak into this one.
    while (WSBroadcaster::queued_count() > 0) tick();
  }

  std::uint16_t port() const { return server_.port(); }
  // Runs one drain on the server's loop thread and returns how many queued messages that call took
  // off the queue.
  std::size_t tick() {
    return server_.on_loop([] { return WSBroadcaster::send_broadcast_queue(); });
  }
  // Read on the loop thread, the same thread that adds and removes clients.
  std::size_t clients() {
    return server_.on_loop([] { return WSBroadcaster::client_count(); });
  }
  // A page is ready once the upgrade answers 101 and the greeting "connected" has arrived as its
  // first message.
  void connect(WsClient& client) {
    ASSERT_EQ(client.connect(port()), 101);
    ASSERT_EQ(client.read(), "connected");
  }

  httpserver::Application app_;
  ServerThread server_;
};

TEST_F(LiveChannelTest, LiveMessageForm) {
  WsClient page;
  connect(page);
  WSBroadcaster::add_action_message("BOT_STATUS_CHANGED", json{{"is_running", true}});
  WSBroadcaster::add_action_message("DELETED_PROFILES", json{{"deleted_ids", json::array({"1", "2"})}});
  WSBroadcaster::add_action_message("UPDATED_PROFILE");
  json row;
  row["Id"] = 3;
  row["StoreName"] = "Caf\xC3\xA9";
  row["Saldo"] = 7.0;
  WSBroadcaster::add_action_message("INSERTED_PROFILE", row);
  EXPECT_EQ(tick(), 4U);
  EXPECT_EQ(page.read(), R"({"action": "BOT_STATUS_CHANGED", "data": {"is_running": true}})");
  EXPECT_EQ(page.read(), R"({"action": "DELETED_PROFILES", "data": {"deleted_ids": ["1", "2"]}})");
  EXPECT_EQ(page.read(), R"({"action": "UPDATED_PROFILE", "data": null})");
  EXPECT_EQ(page.read(), R"({"action": "INSERTED_PROFILE", "data": {"Id": 3, "StoreName": "Caf\u00e9", "Saldo": 7.0}})");
}

// A message drained while no page is connected still counts (1) but is lost. One queued before the
// page joins but drained after it does arrive, so delivery depends on when the drain runs. Nothing
// else follows within 200ms.
TEST_F(LiveChannelTest, GreetingFirstAndNothingFromBeforeJoining) {
  WSBroadcaster::add_action_message("UPDATED_PROFILE", json{{"Id", 1}});
  EXPECT_EQ(tick(), 1U);  // no page yet: gone
  WSBroadcaster::add_action_message("UPDATED_PROFILE", json{{"Id", 2}});  // queued, not drained yet

  WsClient page;
  ASSERT_EQ(page.connect(port()), 101);
  EXPECT_EQ(page.read(), "connected");
  EXPECT_EQ(tick(), 1U);
  EXPECT_EQ(page.read(), R"({"action": "UPDATED_PROFILE", "data": {"Id": 2}})");
  EXPECT_FALSE(page.read(200ms));
}

// At most 100 messages go out per tick, so 250 take ticks of 100, 100 and 50, and then 0. The
// count is per message, not per page: two pages still give 100. Both pages receive all 250 in
// order.
TEST_F(LiveChannelTest, TwoHundredFiftyMessagesOverThreeTicksInOrder) {
  WsClient first;
  WsClient second;
  connect(first);
  connect(second);
  for (int i = 0; i < 250; ++i) WSBroadcaster::add_action_message("AUTO_LOGINS_LOG", json{{"n", i}});
  EXPECT_EQ(tick(), 100U);
  EXPECT_EQ(tick(), 100U);
  EXPECT_EQ(tick(), 50U);
  EXPECT_EQ(tick(), 0U);
  for (auto* page : {&first, &second}) {
    for (int i = 0; i < 250; ++i) {
      const auto text = page->read();
      ASSERT_TRUE(text) << i;
      EXPECT_EQ(json::parse(*text)["data"]["n"], i);
    }
  }
}

// 4 threads × 150 = 600 messages, each sent once. Interleaving between threads is free, but
// next[t] checks that each thread's own i values arrive in order.
TEST_F(LiveChannelTest, MessagesFromManyThreadsAreEachSentOnceInTheirOrder) {
  WsClient page;
  connect(page);
  constexpr int kThreads = 4;
  constexpr int kEach = 150;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) WSBroadcaster::add_action_message("UPDATED_PROFILE", json{{"t", t}, {"i", i}});
    });
  }
  for (auto& sender : senders) sender.join();
  std::size_t drained = 0;
  while (std::size_t n = tick()) drained += n;
  EXPECT_EQ(drained, static_cast<std::size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (int k = 0; k < kThreads * kEach; ++k) {
    const auto text = page.read();
    ASSERT_TRUE(text);
    const auto data = json::parse(*text)["data"];
    const int t = data["t"];
    EXPECT_EQ(data["i"], next[static_cast<std::size_t>(t)]++);
  }
}

TEST_F(LiveChannelTest, EchoForms) {
  WsClient page;
  connect(page);
  struct Case {
    std::string sent;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {R"({"command": "echo"})", "echo()"},
      {R"({"command": "echo", "param": null})", "echo()"},
      {R"({"command": "echo", "param": 0})", "echo()"},
      {R"({"command": "echo", "param": 0.0})", "echo()"},
      {R"({"command": "echo", "param": false})", "echo()"},
      {R"({"command": "echo", "param": ""})", "echo()"},
      {R"({"command": "echo", "param": []})", "echo()"},
      {R"({"command": "echo", "param": {}})", "echo()"},
      {R"({"command": "echo", "param": "hello"})", "echo(hello)"},
      {R"({"command": "echo", "param": ["hello", "world"]})", "echo(hello, world)"},
      {R"({"command": "echo", "param": {"a": "aaa", "b": 222}})", "echo(a=aaa, b=222)"},
      {R"({"command": "echo", "param": {"b": 1, "a": 2}})", "echo(b=1, a=2)"},
      {R"({"command": "echo", "param": 1.1})", "echo(1.1)"},
      {R"({"command": "echo", "param": 7.0})", "echo(7.0)"},
      {R"({"command": "echo", "param": -12})", "echo(-12)"},
      {R"({"command": "echo", "param": true})", "echo(true)"},
      {R"({"command": "echo", "param": [1, "x y", null, [2], {"k": "v"}]})", R"(echo(1, x y, null, [2], {"k": "v"}))"},
      {R"({"command": "echo", "param": "caf\u00e9"})", "echo(caf\xC3\xA9)"},
      {R"({"param": "hello"})", "Incorrect paramter!"},
      {R"({})", "Incorrect paramter!"},
      {R"([1, 2])", "Incorrect paramter!"},
      {R"("command")", "Incorrect paramter!"},
      {R"(42)", "Incorrect paramter!"},
      {R"({"command": "rm", "param": "-rf"})", "Command Unknown!"},
      {R"({"command": "ECHO"})", "Command Unknown!"},
      {R"({"command": 5})", "Command Unknown!"},
      {R"({"command": ["echo"]})", "Command Unknown!"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(page.write(c.sent)) << c.sent;
    EXPECT_EQ(page.read(), c.reply) << c.sent;
  }
  // Text that does not parse, including an empty message and 100 nested brackets, is answered with
  // "Unknown Command: " followed by more text, and the connection stays open.
  const std::vector<std::string> unreadable = {"hello", "{\"command\": ", "", std::string(100, '[') + std::string(100, ']')};
  for (const auto& bad : unreadable) {
    ASSERT_TRUE(page.write(bad));
    const auto reply = page.read();
    ASSERT_TRUE(reply) << bad;
    EXPECT_EQ(reply->rfind("Unknown Command: ", 0), 0U) << *reply;
  }
  // Still open and answering after all of that.
  ASSERT_TRUE(page.write(R"({"command": "echo", "param": "still"})"));
  EXPECT_EQ(page.read(), "echo(still)");
}

// A reply goes only to the page that asked, while a broadcast reaches both. After a closes, the
// next broadcast still counts as one message and reaches b.
TEST_F(LiveChannelTest, TwoPagesShareBroadcastsButNotReplies) {
  WsClient a;
  WsClient b;
  connect(a);
  connect(b);
  EXPECT_EQ(clients(), 2U);
  ASSERT_TRUE(a.write(R"({"command": "echo", "param": "for a"})"));
  EXPECT_EQ(a.read(), "echo(for a)");
  WSBroadcaster::add_action_message("BOT_STATUS_CHANGED", json{{"is_running", false}});
  EXPECT_EQ(tick(), 1U);
  const std::string expected = R"({"action": "BOT_STATUS_CHANGED", "data": {"is_running": false}})";
  EXPECT_EQ(a.read(), expected);
  EXPECT_EQ(b.read(), expected);  // its first message after the greeting: not a's reply

  a.close();
  while (clients() != 1U) std::this_thread::sleep_for(1ms);
  WSBroadcaster::add_action_message("UPDATED_PROFILE", nullptr);
  EXPECT_EQ(tick(), 1U);
  EXPECT_EQ(b.read(), R"({"action": "UPDATED_PROFILE", "data": null})");
}

TEST_F(LiveChannelTest, HandshakeRules) {
  const std::string own = "localhost:" + std::to_string(port());
  WsClient foreign;
  EXPECT_EQ(foreign.connect(port(), "/ws", {{"Origin", "http://example.com"}}), 403);
  WsClient other_host;
  EXPECT_EQ(other_host.connect(port(), "/ws", {{"Origin", "http://127.0.0.1:" + std::to_string(port())}}), 403);
  WsClient rebinding;
  EXPECT_EQ(rebinding.connect(port(), "/ws", {}, "attacker.example:" + std::to_string(port())), 403);
  WsClient same;
  EXPECT_EQ(same.connect(port(), "/ws", {{"Origin", "http://" + own}}), 101);
  EXPECT_EQ(same.read(), "connected");
  for (const auto& [name, value] : same.handshake_headers()) EXPECT_NE(value, "KiosDeck Local Server") << name;

  const auto plain = http_request(port(), "GET", "/ws");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 400);
  EXPECT_FALSE(plain->has("Access-Control-Allow-Methods"));
  EXPECT_EQ(http_request(port(), "OPTIONS", "/ws")->status, 405);
}

}  // namespace
}  // namespace kiosdeck::webhandlers
