#pragma once
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/asio/post.hpp>

#include "httpserver/application.h"

namespace kiosdeck::testing {

// Runs an application's loop on a thread of its own, on a free loopback port, for the life of
// the object. Header-only: only tests that link the server include it.
class ServerThread {
 public:
  explicit ServerThread(httpserver::Application& app) : app_(app) {
    std::string error;
    if (!app_.listen(0, &error)) throw std::runtime_error("listen failed: " + error);
    thread_ = std::thread([this] { app_.run(); });
  }
  ~ServerThread() {
    app_.stop();
    if (thread_.joinable()) thread_.join();
  }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  std::uint16_t port() const { return app_.port(); }
  std::string host() const { return "localhost:" + std::to_string(port()); }

  // Runs `fn` on the loop and waits for it.
  template <class F>
  auto on_loop(F fn) -> decltype(fn()) {
    std::packaged_task<decltype(fn())()> task(std::move(fn));
    auto result = task.get_future();
    boost::asio::post(app_.io(), [&task] { task(); });
    return result.get();
  }

 private:
  httpserver::Application& app_;
  std::thread thread_;
};

}  // namespace kiosdeck::testing
