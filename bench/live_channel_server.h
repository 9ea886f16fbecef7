#pragma once
// The live channel alone for the benchmarks that measure it: the server's event loop with only the
// WebSocket route, on a free loopback port, run by its own thread until the object ends.
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio/post.hpp>

#include "httpserver/application.h"
#include "webhandlers/websocket/ws_broadcaster.h"
#include "webhandlers/websocket/ws_handler.h"

namespace kiosdeck::bench {

class LiveChannelServer {
 public:
  LiveChannelServer() : app_({{"/ws", webhandlers::WSHandler::route()}}) {
    webhandlers::WSBroadcaster::initialize(app_);
    std::string error;
    if (!app_.listen(0, &error)) throw std::runtime_error("listen: " + error);
    loop_ = std::thread([this] { app_.run(); });
  }
  ~LiveChannelServer() {
    app_.stop();
    loop_.join();
  }
  LiveChannelServer(const LiveChannelServer&) = delete;
  LiveChannelServer& operator=(const LiveChannelServer&) = delete;

  unsigned short port() const { return app_.port(); }

  // Runs `fn` on the event loop's thread and returns its result (the loop's own CPU clock, say).
  template <class Fn>
  auto on_loop(Fn fn) {
    std::packaged_task<decltype(fn())()> task(std::move(fn));
    auto result = task.get_future();
    boost::asio::post(app_.io(), [&task] { task(); });
    return result.get();
  }

 private:
  httpserver::Application app_;
  std::thread loop_;
};

}  // namespace kiosdeck::bench
