#pragma once
#include <deque>
#include <memory>
#include <string>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "httpserver/server_core.h"
#include "httpserver/websocket.h"

namespace kiosdeck::httpserver::detail {

// One WebSocket connection after the upgrade: accepts the handshake, reads messages for its
// handler and writes its own outgoing queue one frame at a time. Loop thread only.
class WebSocketSession : public std::enable_shared_from_this<WebSocketSession>, public WebSocketConnection {
 public:
  WebSocketSession(boost::beast::tcp_stream stream, std::shared_ptr<ServerCore> core,
                   std::shared_ptr<WebSocketHandler> handler, std::string remote_ip);
  // Tells the handler, if the connection was open and nobody told it yet.
  ~WebSocketSession() override;

  void accept(boost::beast::http::request<boost::beast::http::string_body> request);

  void write_message(std::shared_ptr<const std::string> text) override;
  using WebSocketConnection::write_message;
  void close() override;
  std::size_t backlog_bytes() const override { return backlog_; }
  bool is_open() const override { return open_ && !closing_; }

 private:
  void on_accept(boost::beast::error_code ec);
  void read();
  void on_read(boost::beast::error_code ec);
  void write_next();
  void on_write(boost::beast::error_code ec);
  void closed();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  std::shared_ptr<ServerCore> core_;
  std::shared_ptr<WebSocketHandler> handler_;
  std::string remote_ip_;
  boost::beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<const std::string>> outbox_;
  std::size_t backlog_ = 0;
  bool writing_ = false;
  bool open_ = false;
  bool closing_ = false;
  bool notified_ = false;
};

}  // namespace kiosdeck::httpserver::detail
