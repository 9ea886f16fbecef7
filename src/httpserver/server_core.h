#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "httpserver/handler.h"
#include "httpserver/loop_handle.h"
#include "httpserver/router.h"
#include "httpserver/server_options.h"

namespace kiosdeck::httpserver::detail {

// What every connection of one application shares. Loop thread only, but for `loop`, which
// other threads use to post back.
struct ServerCore {
  ServerCore(std::vector<Route> routes_in, ServerOptions options_in, boost::asio::io_context& io);

  std::vector<Route> routes;
  Router router;
  ServerOptions options;
  std::shared_ptr<LoopHandle> loop;
  std::uint16_t port = 0;
  // Connections waiting for a handler's answer. Nothing else holds them while the work runs on
  // a worker (which only keeps a weak reference), and they must go before the loop does.
  std::unordered_map<const void*, std::shared_ptr<void>> waiting;
  bool stopped = false;
};

}  // namespace kiosdeck::httpserver::detail
