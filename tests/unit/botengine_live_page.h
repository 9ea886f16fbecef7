#pragma once
// A page connected to the live channel of a server of its own, drained by hand: the test sees
// exactly the live messages queued since the last drain.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "httpserver/application.h"
#include "support/server_thread.h"
#include "support/web_client.h"
#include "webhandlers/websocket/ws_broadcaster.h"
#include "webhandlers/websocket/ws_handler.h"

namespace kiosdeck::testing {

class LivePage {
 public:
  explicit LivePage(std::vector<httpserver::Route> routes = {}) : app_(with_channel(std::move(routes))), server_(app_) {
    while (webhandlers::WSBroadcaster::queued_count() > 0) tick();  // left over from before
    if (page_.connect(server_.port()) != 101 || page_.read() != "connected") ADD_FAILURE() << "live channel refused the page";
  }

  std::uint16_t port() const { return server_.port(); }

  // Every live message queued until now, in order, as the page received them.
  std::vector<nlohmann::ordered_json> drain() {
    std::vector<nlohmann::ordered_json> out;
    for (std::size_t sent = tick(); sent > 0; sent = tick()) {
      for (std::size_t i = 0; i < sent; ++i) {
        const auto text = page_.read();
        if (!text) {
          ADD_FAILURE() << "a drained message did not arrive";
          return out;
        }
        out.push_back(nlohmann::ordered_json::parse(*text));
      }
    }
    return out;
  }

  // The messages of one action among those drained now.
  std::vector<nlohmann::ordered_json> drain(const std::string& action) {
    std::vector<nlohmann::ordered_json> out;
    for (auto& message : drain())
      if (message["action"] == action) out.push_back(std::move(message["data"]));
    return out;
  }

 private:
  static std::vector<httpserver::Route> with_channel(std::vector<httpserver::Route> routes) {
    routes.insert(routes.begin(), {"/ws", webhandlers::WSHandler::route()});
    return routes;
  }
  std::size_t tick() {
    return server_.on_loop([] { return webhandlers::WSBroadcaster::send_broadcast_queue(); });
  }

  httpserver::Application app_;
  ServerThread server_;
  WsClient page_;
};

}  // namespace kiosdeck::testing
