/*
 * Drives one accepted WebSocket connection: accept() sets the limits and runs the handshake, then
 * one read loop passes each message to the handler, while write_message feeds a queue drained one
 * write at a time. Every async callback holds a shared_ptr to the session, which keeps it alive
 * while an operation is pending. close() shuts the socket, so the pending read fails into
 * closed(). The notified_ flag lets on_close run at most once, from closed() or from the
 * destructor.
 */
#include "httpserver/websocket_session.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/field.hpp>

#include "prettylog/logger.h"

namespace kiosdeck::httpserver::detail {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

WebSocketSession::WebSocketSession(beast::tcp_stream stream, std::shared_ptr<ServerCore> core,
                                   std::shared_ptr<WebSocketHandler> handler, std::string remote_ip)
    : ws_(std::move(stream)), core_(std::move(core)), handler_(std::move(handler)), remote_ip_(std::move(remote_ip)) {}

WebSocketSession::~WebSocketSession() {
  if (open_ && !notified_) {
    notified_ = true;
    try {
      handler_->on_close();
    } catch (...) {
      // A destructor must not throw; the connection is gone either way.
    }
  }
}

void WebSocketSession::accept(http::request<http::string_body> request) {
  // The stream-level expiry is turned off so that the websocket timeouts set below govern the
  // connection from here on.
  beast::get_lowest_layer(ws_).expires_never();
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = core_->options.websocket_handshake_timeout;
  timeouts.idle_timeout = websocket::stream_base::none();  // the channel has no keep-alive ping
  timeouts.keep_alive_pings = false;
  ws_.set_option(timeouts);
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set("X-Content-Type-Options", "nosniff"); }));
  ws_.read_message_max(core_->options.websocket_message_limit);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
}

void WebSocketSession::on_accept(beast::error_code ec) {
  if (ec) return;
  open_ = true;
  ws_.text(true);
  try {
    handler_->open(shared_from_this());
  } catch (const std::exception& error) {
    prettylog::get_logger("httpserver.application").exception(error, "Uncaught exception opening a WebSocket");
  }
  // The handler's open() may already have called close(); in that case no read is started.
  if (!closing_) read();
}

void WebSocketSession::read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void WebSocketSession::on_read(beast::error_code ec) {
  if (ec) return closed();
  std::string text = beast::buffers_to_string(buffer_.data());
  // The buffer is emptied so the next read starts with only the next message.
  buffer_.consume(buffer_.size());
  try {
    handler_->on_message(std::move(text));
  } catch (const std::exception& error) {
    prettylog::get_logger("httpserver.application").exception(error, "Uncaught exception in a WebSocket message");
  }
  if (!closing_) read();
}

void WebSocketSession::write_message(std::shared_ptr<const std::string> text) {
  if (!open_ || closing_ || !text) return;
  // The message is counted before the limit check, so one message larger than the limit
  // disconnects even a page with nothing queued.
  backlog_ += text->size();
  outbox_.push_back(std::move(text));
  if (backlog_ > core_->options.websocket_backlog_limit) {
    prettylog::get_logger("httpserver.general")
        .warning("WebSocket client {} too slow: {} bytes waiting to be sent, disconnected", remote_ip_, backlog_);
    return close();
  }
  // Only one async_write may be outstanding; while one runs, on_write picks up the newly queued
  // message.
  if (!writing_) write_next();
}

void WebSocketSession::write_next() {
  writing_ = true;
  ws_.async_write(boost::asio::buffer(*outbox_.front()),
                  [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
}

void WebSocketSession::on_write(beast::error_code ec) {
  writing_ = false;
  if (ec || closing_) {
    if (!closing_) close();
    return;
  }
  // The front message is popped only after its write completes, because the write's buffer points
  // into it.
  backlog_ -= outbox_.front()->size();
  outbox_.pop_front();
  if (!outbox_.empty()) write_next();
}

void WebSocketSession::close() {
  if (closing_) return;
  closing_ = true;
  // A frame being written keeps its text until the aborted write completes.
  while (outbox_.size() > (writing_ ? 1U : 0U)) outbox_.pop_back();
  backlog_ = 0;
  beast::error_code ignored;
  auto& socket = beast::get_lowest_layer(ws_).socket();
  // Closing the socket makes the pending async_read fail, which leads to closed() and so to the
  // handler's on_close.
  socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

void WebSocketSession::closed() {
  if (!closing_) close();
  if (notified_ || !open_) return;
  notified_ = true;
  try {
    handler_->on_close();
  } catch (const std::exception& error) {
    prettylog::get_logger("httpserver.application").exception(error, "Uncaught exception closing a WebSocket");
  }
}

}  // namespace kiosdeck::httpserver::detail
