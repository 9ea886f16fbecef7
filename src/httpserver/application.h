#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "httpserver/handler.h"
#include "httpserver/periodic_timer.h"
#include "httpserver/server_options.h"

namespace kiosdeck::httpserver {

namespace detail {
struct ServerCore;
}

// The web application: one event loop (run by the thread that calls run()), the route table,
// the listening sockets on the loopback addresses, and periodic timers on the loop.
//
// Every request passes, before its handler runs: a Host allow-list (localhost, 127.0.0.1 or
// [::1] with the listening port, else 403), a cross-site check (a Sec-Fetch-Site other than
// same-origin or none, or an Origin other than the server's own, gives 403), the header limit
// (431), the route's body limit (413) and the read time-outs. Malformed requests get 400 and their connection closes;
// the server keeps serving everyone else.
class Application {
 public:
  // Routes are tried in order; a pattern must match the whole percent-encoded path.
  // Throws std::invalid_argument when a pattern does not compile.
  explicit Application(std::vector<Route> routes, ServerOptions options = {});
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  boost::asio::io_context& io() { return io_; }
  const ServerOptions& options() const;

  // Binds `port` (0: a free one) on every loopback address "localhost" resolves to, and nothing
  // else. When IPv6 is missing from the system, ::1 is skipped; any other failed bind closes
  // what was bound and returns false with the reason in `error`.
  bool listen(std::uint16_t port, std::string* error = nullptr);
  std::uint16_t port() const;
  // The bound addresses, e.g. "127.0.0.1:9915", "[::1]:9915".
  std::vector<std::string> listening_addresses() const;

  // A timer calling `tick` on the loop every `period`, started at once. The application keeps it;
  // the handle lets its owner stop and restart it (on the loop thread).
  std::shared_ptr<PeriodicTimer> add_periodic_timer(std::chrono::milliseconds period, std::function<void()> tick);

  // Runs the loop on the calling thread until stop(). A stop() made before run() ends the next
  // run() at once.
  void run();
  // Any thread. The loop stops as soon as the handler that is running returns.
  void stop();
  bool on_loop_thread() const;

 private:
  void accept_next(std::size_t index);

  mutable boost::asio::io_context io_;  // first member: destroyed last, after everything that uses it
  std::shared_ptr<detail::ServerCore> core_;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::acceptor>> acceptors_;
  std::vector<std::shared_ptr<PeriodicTimer>> timers_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> keep_running_;
  // Guards stop_requested_ and the loop's restart, so a stop() that comes before run() is not
  // lost to the restart. A leaf lock, never held while the loop runs.
  std::mutex run_mutex_;
  bool stop_requested_ = false;
};

}  // namespace kiosdeck::httpserver
