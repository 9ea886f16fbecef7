// The live channel with its own 100 ms drain timer running, as the program runs it.
#include <gtest/gtest.h>

#include <thread>

#include "httpserver/application.h"
#include "support/server_thread.h"
#include "support/web_client.h"
#include "webhandlers/websocket/ws_broadcaster.h"
#include "webhandlers/websocket/ws_handler.h"

namespace kiosdeck::webhandlers {
namespace {

using testing::ServerThread;
using testing::WsClient;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

TEST(BroadcastTimer, DrainsOnItsOwnAndDropsWhatNoPageWaitedFor) {
  httpserver::Application app({{"/ws", WSHandler::route()}});
  // Queued before the timer exists: waits in the queue.
  WSBroadcaster::add_action_message("UPDATED_PROFILE", json{{"Id", 0}});
  WSBroadcaster::initialize(app);
  WSBroadcaster::initialize(app);  // a second call changes nothing
  EXPECT_EQ(WSBroadcaster::queued_count(), 1U);
  ServerThread server(app);

  // The first ticks drain it to nobody.
  while (WSBroadcaster::queued_count() > 0) std::this_thread::sleep_for(5ms);

  WsClient page;
  ASSERT_EQ(page.connect(server.port()), 101);
  ASSERT_EQ(page.read(), "connected");
  for (int i = 1; i <= 250; ++i) WSBroadcaster::add_action_message("AUTO_LOGINS_LOG", json{{"n", i}});
  for (int i = 1; i <= 250; ++i) {
    const auto text = page.read();
    ASSERT_TRUE(text) << i;
    EXPECT_EQ(json::parse(*text)["data"]["n"], i);
  }
  EXPECT_EQ(WSBroadcaster::queued_count(), 0U);
}

}  // namespace
}  // namespace kiosdeck::webhandlers
