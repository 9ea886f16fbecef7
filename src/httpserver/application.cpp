/*
 * Runs an HTTP server that listens only on loopback, on one io_context. listen binds every
 * loopback address that localhost resolves to, all on one port, and starts an accept loop for each
 * acceptor; each accepted socket gets its own session that shares the ServerCore. run drives the
 * loop until stop or destruction, and periodic timers tick on the same loop. A stop that comes
 * before run makes the next run return at once.
 */
#include "httpserver/application.h"

#include <algorithm>

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>

#include "httpserver/http_session.h"
#include "httpserver/server_core.h"
#include "prettylog/logger.h"

namespace kiosdeck::httpserver {

using tcp = boost::asio::ip::tcp;

Application::Application(std::vector<Route> routes, ServerOptions options)
    : core_(std::make_shared<detail::ServerCore>(std::move(routes), std::move(options), io_)) {}

// Stops the loop and marks the core stopped first, so accept handlers still queued return without
// touching acceptors_; the copies of core_ that the handlers hold keep the core alive.
Application::~Application() {
  io_.stop();
  core_->stopped = true;
  core_->loop->detach();
  for (auto& timer : timers_) timer->stop();
  for (auto& acceptor : acceptors_) {
    boost::system::error_code ignored;
    acceptor->close(ignored);
  }
  core_->waiting.clear();
}

const ServerOptions& Application::options() const { return core_->options; }

bool Application::listen(std::uint16_t port, std::string* error) {
  auto fail = [&](std::string text) {
    for (auto& acceptor : acceptors_) {
      boost::system::error_code ignored;
      acceptor->close(ignored);
    }
    acceptors_.clear();
    if (error != nullptr) *error = std::move(text);
    return false;
  };

  boost::system::error_code ec;
  tcp::resolver resolver(io_);
  const auto results = resolver.resolve("localhost", "", tcp::resolver::flags(), ec);
  std::vector<boost::asio::ip::address> addresses;
  if (!ec) {
    for (const auto& entry : results) {
      const auto address = entry.endpoint().address();
      if (address.is_loopback() && std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
        addresses.push_back(address);
      }
    }
  }
  if (addresses.empty()) return fail("localhost does not resolve to a loopback address");

  // Port 0 lets the system pick a free port on the first address bound; that number is reused for
  // every later address, so all loopbacks answer on one port.
  std::uint16_t bound_port = port;
  for (const auto& address : addresses) {
    auto acceptor = std::make_unique<tcp::acceptor>(io_);
    const tcp::endpoint endpoint(address, bound_port);
    acceptor->open(endpoint.protocol(), ec);
    if (ec && address.is_v6() &&
        (ec == boost::asio::error::address_family_not_supported || ec == boost::system::errc::address_not_available)) {
      continue;  // no IPv6 on this system
    }
    if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    // Without v6_only, the IPv6 socket could also claim IPv4 and clash with the IPv4 acceptor on
    // the same port.
    if (!ec && address.is_v6()) acceptor->set_option(boost::asio::ip::v6_only(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    // An IPv6 loopback that cannot be bound is skipped like a missing family; any other failure
    // closes every acceptor opened so far and fails.
    if (ec && address.is_v6() && ec == boost::system::errc::address_not_available) continue;
    if (!ec) acceptor->listen(boost::asio::socket_base::max_listen_connections, ec);
    if (ec) return fail(endpoint.address().to_string() + ": " + ec.message());
    if (bound_port == 0) bound_port = acceptor->local_endpoint().port();
    acceptors_.push_back(std::move(acceptor));
  }
  if (acceptors_.empty()) return fail("no loopback address could be bound");
  core_->port = bound_port;
  for (std::size_t i = 0; i < acceptors_.size(); ++i) accept_next(i);
  return true;
}

std::uint16_t Application::port() const { return core_->port; }

std::vector<std::string> Application::listening_addresses() const {
  std::vector<std::string> out;
  for (const auto& acceptor : acceptors_) {
    boost::system::error_code ec;
    const auto endpoint = acceptor->local_endpoint(ec);
    if (ec) continue;
    const auto host = endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]"
                                                 : endpoint.address().to_string();
    out.push_back(host + ":" + std::to_string(endpoint.port()));
  }
  return out;
}

void Application::accept_next(std::size_t index) {
  auto& acceptor = *acceptors_[index];
  acceptor.async_accept(io_, [this, index, core = core_](boost::system::error_code ec, tcp::socket socket) {
    // The captured core stays valid after destruction has begun, and its stopped flag is checked
    // before acceptors_ is used.
    if (core->stopped || !acceptors_[index]->is_open()) return;
    if (!ec) {
      std::make_shared<detail::HttpSession>(std::move(socket), core)->run();
      // Re-arms only after a success, so each acceptor has one accept pending at a time.
      return accept_next(index);
    }
    if (ec == boost::asio::error::operation_aborted) return;
    // Out of descriptors and the like: wait a moment instead of spinning on the failure.
    prettylog::get_logger("httpserver.general").warning("Accepting a connection failed: {}", ec.message());
    auto pause = std::make_shared<boost::asio::steady_timer>(io_, std::chrono::milliseconds(100));
    pause->async_wait([this, index, pause, core](boost::system::error_code) {
      if (!core->stopped && acceptors_[index]->is_open()) accept_next(index);
    });
  });
}

std::shared_ptr<PeriodicTimer> Application::add_periodic_timer(std::chrono::milliseconds period,
                                                               std::function<void()> tick) {
  auto timer = std::make_shared<PeriodicTimer>(io_, period, std::move(tick));
  timers_.push_back(timer);
  timer->start();
  return timer;
}

void Application::run() {
  {
    std::lock_guard lock(run_mutex_);
    // A stop that came before this run is used up here, and run returns without looping.
    if (stop_requested_) {
      stop_requested_ = false;
      return;
    }
    if (io_.stopped()) io_.restart();
    // The work guard keeps io_.run from returning while no handler is pending, so run blocks until
    // stop.
    keep_running_.emplace(io_.get_executor());
  }
  io_.run();
  std::lock_guard lock(run_mutex_);
  keep_running_.reset();
  // Cleared after the loop ends, so a stop that ended this run does not cancel the next one.
  stop_requested_ = false;
}

void Application::stop() {
  std::lock_guard lock(run_mutex_);
  stop_requested_ = true;
  // Under the lock, a stop that races run either lands before the guard exists, where run sees
  // stop_requested_, or after it, where io_.stop ends io_.run.
  io_.stop();
}

bool Application::on_loop_thread() const { return io_.get_executor().running_in_this_thread(); }

}  // namespace kiosdeck::httpserver
