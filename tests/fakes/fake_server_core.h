#pragma once
// The inside of FakeHttpServer, shared by its plain and TLS halves; tests use fake_http_server.h.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "fake_http_server.h"

namespace kiosdeck::testing::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct Route {
  std::string method;
  std::string path;
  FakeHandler handler;
};

// What the test thread scripts and reads, and the server thread fills.
struct ServerState {
  // Guards every member below. Held only to copy or update them, never across I/O or a handler call.
  mutable std::mutex mutex;
  std::vector<Route> routes;
  std::vector<RecordedRequest> requests;
  std::chrono::nanoseconds service_time{0};
  std::size_t connections = 0;
  std::chrono::milliseconds latency{0};

  // Records the request and decides the reply (404 when no route matches).
  FakeReply take(const RecordedRequest& request);
  void add_service_time(std::chrono::nanoseconds spent);
};

RecordedRequest record_of(const http::request<http::string_body>& request);
http::response<http::string_body> response_of(const FakeReply& reply, bool keep_alive);

// One accepted connection: reads requests one after the other and acts on each reply.
template <class Stream, bool Tls>
class Connection : public std::enable_shared_from_this<Connection<Stream, Tls>> {
 public:
  template <class... Args>
  Connection(std::shared_ptr<ServerState> state, Args&&... stream_args)
      : state_(std::move(state)), stream_(std::forward<Args>(stream_args)...), timer_(stream_.get_executor()) {}

  void start() {
    beast::get_lowest_layer(stream_).set_option(tcp::no_delay(true));
    if constexpr (Tls) {
      stream_.async_handshake(Stream::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (!ec) self->read();
      });
    } else {
      read();
    }
  }

 private:
  void read() {
    parser_.emplace();
    parser_->header_limit(1u << 20);
    parser_->body_limit(64u << 20);
    http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->on_request();
    });
  }

  void on_request() {
    received_ = std::chrono::steady_clock::now();
    const auto& request = parser_->get();
    keep_alive_ = request.keep_alive();
    reply_ = state_->take(record_of(request));
    if (reply_.delay.count() <= 0) return act();
    timer_.expires_after(reply_.delay);
    timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
      if (!ec) self->act();
    });
  }

  void act() {
    auto& socket = beast::get_lowest_layer(stream_);
    switch (reply_.kind) {
      case FakeReply::Kind::close: {
        beast::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        return;
      }
      case FakeReply::Kind::reset: {
        beast::error_code ignored;
        socket.set_option(asio::socket_base::linger(true, 0), ignored);
        socket.close(ignored);
        return;
      }
      case FakeReply::Kind::raw:
        asio::async_write(stream_, asio::buffer(reply_.raw), [self = this->shared_from_this()](beast::error_code, std::size_t) {
          beast::error_code ignored;
          beast::get_lowest_layer(self->stream_).shutdown(tcp::socket::shutdown_both, ignored);
          beast::get_lowest_layer(self->stream_).close(ignored);
        });
        return;
      case FakeReply::Kind::answer:
        break;
    }
    response_ = response_of(reply_, keep_alive_);
    http::async_write(stream_, response_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->state_->add_service_time(std::chrono::steady_clock::now() - self->received_);
      if (self->keep_alive_) return self->read();
      beast::error_code ignored;
      beast::get_lowest_layer(self->stream_).shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  std::shared_ptr<ServerState> state_;
  Stream stream_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  FakeReply reply_;
  bool keep_alive_ = true;
  std::chrono::steady_clock::time_point received_;
};

// The listening socket and the thread that serves every connection.
struct ServerCore {
  // Wraps an accepted socket into a connection and starts it (plain or TLS).
  using Starter = std::function<void(tcp::socket, const std::shared_ptr<ServerState>&)>;

  ServerCore(std::string scheme, Starter starter);
  ~ServerCore();
  void accept();
  void stop();

  std::shared_ptr<ServerState> state = std::make_shared<ServerState>();
  std::string scheme;
  Starter starter;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  unsigned short port = 0;
  std::thread thread;
  std::atomic<bool> stopped{false};
};

}  // namespace kiosdeck::testing::detail
