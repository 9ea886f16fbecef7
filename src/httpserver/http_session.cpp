/*
 * Runs one connection's request cycle on the loop thread. read_header parses the head under a
 * limit covering every route. on_header checks the target, Host, cross-site headers and route
 * match, then either upgrades to WebSocket or lets read_body read up to the route's own limit
 * before dispatch hands an Exchange to the handler. The session stays alive through the
 * shared_from_this captures of its pending operations and, while an answer is awaited, through
 * core_->waiting. send frames every answer with route defaults and security headers; after the
 * write the session reads the next request, or lingers and closes.
 */
#include "httpserver/http_session.h"

#include <algorithm>

#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "httpserver/access_log.h"
#include "httpserver/request_guard.h"
#include "httpserver/url.h"
#include "httpserver/websocket.h"
#include "httpserver/websocket_session.h"
#include "prettylog/logger.h"

namespace kiosdeck::httpserver::detail {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

namespace {

// Caps on the drain after a closing answer: leftover client bytes are read for at most 2 seconds
// or 4 MiB before the socket closes.
constexpr std::size_t kLingerBytes = std::size_t{4} << 20;
constexpr std::chrono::seconds kLingerTime{2};

// 1xx, 204 and 304 answers carry no body, so send writes neither a body nor a Content-Length for
// them.
bool status_has_body(int status) { return !(status < 200 || status == 204 || status == 304); }

// While only the head is read the route is unknown, so the parser must allow the largest limit of
// any route; read_body narrows it later. With routes of 1 MiB and 16 MiB this gives 16 MiB; with
// no routes it gives 0.
std::size_t largest_body_limit(const std::vector<Route>& routes) {
  std::size_t limit = 0;
  for (const auto& route : routes) limit = std::max(limit, route.body_limit);
  return limit;
}

// Copies every field in arrival order, repeated names included.
Headers headers_of(const http::request<http::string_body>& message) {
  Headers headers;
  for (const auto& field : message) headers.add(std::string(field.name_string()), std::string(field.value()));
  return headers;
}

}  // namespace

HttpSession::HttpSession(tcp::socket socket, std::shared_ptr<ServerCore> core)
    : stream_(std::move(socket)), core_(std::move(core)) {
  // remote_endpoint fails when the peer has already gone; remote_ip_ then stays empty. A failed
  // no_delay option is ignored as well.
  beast::error_code ec;
  const auto remote = stream_.socket().remote_endpoint(ec);
  if (!ec) remote_ip_ = remote.address().to_string();
  stream_.socket().set_option(tcp::no_delay(true), ec);
}

void HttpSession::run() { read_header(); }

Handler* HttpSession::current_handler() const {
  return match_ ? core_->routes[match_->index].handler.get() : nullptr;
}

void HttpSession::read_header() {
  // Once the server is stopped, no further read is started, so the connection takes no new
  // requests.
  if (core_->stopped) return;
  // A Beast parser handles one message, so each request gets a fresh one; the per-request fields
  // are reset with it.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(core_->options.header_limit));
  parser_->body_limit(largest_body_limit(core_->routes));
  match_.reset();
  method_.clear();
  target_.clear();
  head_ = false;
  keep_alive_ = true;
  // idle_timeout bounds the wait for the whole head, including the idle time between keep-alive
  // requests.
  stream_.expires_after(core_->options.idle_timeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
}

void HttpSession::on_header(beast::error_code ec) {
  // Taken when the head completes, so the logged duration leaves out idle time before the request.
  started_ = std::chrono::steady_clock::now();
  // Peer closed, timed out, reset or the read was cancelled: the connection closes quietly, with
  // no answer and no log line.
  if (ec == http::error::end_of_stream || ec == boost::asio::error::eof || ec == beast::error::timeout ||
      ec == boost::asio::error::operation_aborted || ec == boost::asio::error::connection_reset) {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
    return;
  }
  // Parse errors in the head close the connection, because unread bytes may follow that cannot be
  // framed as a request.
  if (ec == http::error::header_limit) return refuse(error_page(431), true);
  if (ec == http::error::body_limit) return refuse(error_page(413), true);
  if (ec) return refuse(error_page(400), true);

  auto& message = parser_->get();
  method_ = std::string(message.method_string());
  target_ = std::string(message.target());
  version_ = message.version();
  keep_alive_ = message.keep_alive();
  head_ = message.method() == http::verb::head;
  // True when body bytes still wait on the socket; refusals then close, so those bytes are never
  // read as the next request.
  const bool body_unread = !parser_->is_done();

  if (target_.empty() || target_.front() != '/') return refuse(error_page(400), body_unread);
  const auto [path, query] = split_target(target_);
  // The route is matched before the Host and cross-site checks, so their refusals already carry
  // that route's default headers through current_handler.
  match_ = core_->router.match(path);

  const auto hosts = message.count(http::field::host);
  // Exactly one Host field is required: a missing or duplicated Host gets the same 403 as a wrong
  // name or port.
  if (hosts != 1 || !host_allowed(message[http::field::host], core_->port)) {
    return refuse(text_response(403, "Forbidden: this server answers only to localhost."), body_unread);
  }
  const Headers headers = headers_of(message);
  if (auto refusal = cross_site_refusal(headers)) {
    return refuse(text_response(403, "Forbidden: " + *refusal + "."), body_unread);
  }
  // The 404 comes after the Host and cross-site checks, so a refused request gets 403 whatever its
  // path.
  if (!match_) return refuse(error_page(404), body_unread);
  if (!match_->args_valid_utf8) return refuse(error_page(400), body_unread);

  Handler& handler = *core_->routes[match_->index].handler;
  // A route with a WebSocket endpoint still reaches its handler for requests that do not ask to
  // upgrade.
  if (handler.websocket_endpoint() != nullptr && beast::websocket::is_upgrade(message)) {
    // An upgrade request must not carry a body; one that does gets 400 and the connection closes.
    if (body_unread) return refuse(error_page(400), true);
    return upgrade(handler);
  }
  read_body();
}

void HttpSession::read_body() {
  if (parser_->is_done()) return dispatch();
  // A declared Content-Length above the route limit is refused before any byte is read; chunked
  // bodies meet the same limit through the parser in on_body.
  const std::size_t limit = core_->routes[match_->index].body_limit;
  const auto length = parser_->content_length();
  if (length && *length > limit) return refuse(error_page(413), true);
  parser_->body_limit(limit);
  // body_timeout replaces idle_timeout for the time the body takes to arrive.
  stream_.expires_after(core_->options.body_timeout);

  const auto expect = parser_->get()[http::field::expect];
  // A client sending Expect: 100-continue waits for the interim answer before sending the body.
  // The interim message is captured by the completion handler so it outlives the asynchronous
  // write.
  if (iequals(expect, "100-continue")) {
    auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, version_);
    http::async_write(stream_, *interim, [self = shared_from_this(), interim](beast::error_code ec, std::size_t) {
      if (ec) return self->stream_.close();
      http::async_read(self->stream_, self->buffer_, *self->parser_,
                       [self](beast::error_code ec2, std::size_t) { self->on_body(ec2); });
    });
    return;
  }
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
}

void HttpSession::on_body(beast::error_code ec) {
  // A body that grows past the limit while being read gets 413 and the connection closes.
  if (ec == http::error::body_limit) return refuse(error_page(413), true);
  // Peer gone or timed out in the middle of the body: the connection closes without an answer.
  if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == boost::asio::error::eof ||
      ec == boost::asio::error::connection_reset || ec == boost::asio::error::operation_aborted) {
    stream_.close();
    return;
  }
  if (ec) return refuse(error_page(400), true);
  dispatch();
}

Request HttpSession::request_of(const http::request<http::string_body>& message) {
  const auto [path, query] = split_target(target_);
  Request request;
  request.method = method_;
  request.target = target_;
  request.path = std::string(path);
  request.query = std::string(query);
  request.headers = headers_of(message);
  request.remote_ip = remote_ip_;
  // The arguments are moved out, so request_of is called once per request, by either dispatch or
  // upgrade.
  request.args = std::move(match_->args);
  return request;
}

void HttpSession::dispatch() {
  // Takes the message out of the parser; the next read_header emplaces a new parser.
  auto message = parser_->release();
  Request request = request_of(message);
  request.body = std::move(message.body());

  Handler& handler = *core_->routes[match_->index].handler;
  // The exchange holds the session only weakly, so a handler keeping it does not keep the
  // connection open; core_->loop lets answers from other threads reach the loop.
  auto exchange =
      std::make_shared<Exchange>(std::move(request), std::weak_ptr<AnswerSink>(weak_from_this()), core_->loop);
  awaiting_answer_ = true;
  // The waiting entry keeps the session alive until send_answer removes it, even when nothing else
  // holds a reference.
  core_->waiting[this] = shared_from_this();
  try {
    // When the handler throws after it has already finished the exchange, the 500 below is ignored
    // by finish.
    handler.handle(exchange);
  } catch (const std::exception& error) {
    prettylog::get_logger("httpserver.application").exception(error, "Uncaught exception {} {} ({})", method_,
                                                              target_, remote_ip_);
    exchange->finish(error_page(500));
  }
}

void HttpSession::upgrade(Handler& handler) {
  auto* endpoint = handler.websocket_endpoint();
  auto message = parser_->release();
  const Request request = request_of(message);

  std::shared_ptr<WebSocketHandler> ws_handler;
  try {
    ws_handler = endpoint->create(request);
  } catch (const std::exception& error) {
    prettylog::get_logger("httpserver.application").exception(error, "Uncaught exception {} {}", method_, target_);
  }
  // A factory that throws or returns null gets 500 without closing; no body is left unread,
  // because upgrade requests with a body were refused earlier.
  if (!ws_handler) return refuse(error_page(500), false);
  // Logged here as 101, since the WebSocket session performs the handshake answer itself.
  log_access(101, method_, target_, remote_ip_, std::chrono::steady_clock::now() - started_);
  // The HTTP time-out is cleared before the stream is moved into the WebSocket session.
  stream_.expires_never();
  auto session = std::make_shared<WebSocketSession>(std::move(stream_), core_, std::move(ws_handler), remote_ip_);
  session->accept(std::move(message));
}

void HttpSession::send_answer(Response response) {
  // A second answer, or one arriving after the session stopped waiting, is ignored.
  if (!awaiting_answer_) return;
  // Holds the session while its own entry in core_->waiting is erased, which may drop the last
  // other owner.
  auto self = shared_from_this();
  awaiting_answer_ = false;
  core_->waiting.erase(this);
  send(std::move(response), false);
}

void HttpSession::refuse(Response response, bool close) { send(std::move(response), close); }

void HttpSession::send(Response response, bool close) {
  Response framed;
  // Route defaults come first, then the answer's headers replace fields of the same name. For
  // example, a default Cache-Control: no-store and an answer with Cache-Control: max-age=60 leave
  // only max-age=60.
  if (Handler* handler = current_handler()) {
    handler->set_default_headers(framed);
  } else if (!core_->options.server_name.empty()) {
    // Refused before any route took the request (header too large, body over every limit).
    framed.headers.set("Server", core_->options.server_name);
  }
  // All of the answer's names are erased before any is added, so repeated fields such as two
  // Set-Cookie lines both survive.
  for (const auto& [name, value] : response.headers.fields()) framed.headers.erase(name);
  for (auto& [name, value] : response.headers.fields()) framed.headers.add(name, value);

  if (!framed.headers.has("X-Content-Type-Options")) framed.headers.set("X-Content-Type-Options", "nosniff");
  const auto type = framed.headers.get("Content-Type");
  // The prefix match also covers values such as "text/html; charset=utf-8"; the comparison is
  // case-sensitive.
  if (type && type->substr(0, 9) == "text/html") {
    if (!framed.headers.has("X-Frame-Options")) framed.headers.set("X-Frame-Options", "DENY");
    if (!framed.headers.has("Content-Security-Policy") && !core_->options.page_security_policy.empty()) {
      framed.headers.set("Content-Security-Policy", core_->options.page_security_policy);
    }
  }

  answer_ = {};
  answer_.version(version_);
  answer_.result(static_cast<unsigned>(response.status));
  answer_.reason(reason_phrase(response.status));
  // A Content-Length set by the handler is only used for HEAD answers. Length, Transfer-Encoding
  // and Connection are removed here and framed by Beast instead.
  const std::optional<std::string> given_length =
      framed.headers.get("Content-Length") ? std::optional<std::string>(*framed.headers.get("Content-Length"))
                                           : std::nullopt;
  framed.headers.erase("Content-Length");
  framed.headers.erase("Transfer-Encoding");
  framed.headers.erase("Connection");
  for (const auto& [name, value] : framed.headers.fields()) answer_.insert(name, value);

  if (!status_has_body(response.status)) {
    // No body and no length: the client knows there is none.
  } else if (head_) {
    // A HEAD answer reports the length its GET would have: the handler's value, or else the size
    // of the body it supplied, which is not sent.
    answer_.set(http::field::content_length, given_length ? *given_length : std::to_string(response.body.size()));
  } else {
    answer_.body() = std::move(response.body);
    answer_.content_length(answer_.body().size());
  }
  // The connection closes when a refusal demands it, when the client asked for it, or when the
  // server has stopped.
  const bool closing = close || !keep_alive_ || core_->stopped;
  answer_.keep_alive(!closing);
  log_access(response.status, method_.empty() ? "-" : method_, target_.empty() ? "-" : target_, remote_ip_,
             std::chrono::steady_clock::now() - started_);

  stream_.expires_after(core_->options.write_timeout);
  http::async_write(stream_, answer_, [self = shared_from_this(), closing](beast::error_code ec, std::size_t) {
    self->on_write(ec, closing);
  });
}

void HttpSession::on_write(beast::error_code ec, bool close) {
  if (ec) {
    stream_.close();
    return;
  }
  // After a closing answer the session lingers rather than closing at once.
  if (close) return linger_close();
  read_header();
}

void HttpSession::linger_close() {
  beast::error_code ignored;
  // Sending FIN marks the end of the answer while the socket can still read what the client sends.
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream_.expires_after(kLingerTime);
  linger_buffer_.resize(64 * 1024);
  struct Reader {
    std::shared_ptr<HttpSession> self;
    std::size_t total = 0;
    void operator()(beast::error_code ec, std::size_t n) {
      total += n;
      // Stops on any error, including the client's end of stream or the 2-second time-out, or once
      // more than 4 MiB were drained.
      if (ec || total > kLingerBytes) {
        self->stream_.close();
        return;
      }
      // The Reader moves itself in as the next completion handler, carrying the session reference
      // and the running byte count.
      self->stream_.async_read_some(boost::asio::buffer(self->linger_buffer_), std::move(*this));
    }
  };
  stream_.async_read_some(boost::asio::buffer(linger_buffer_), Reader{shared_from_this()});
}

}  // namespace kiosdeck::httpserver::detail
