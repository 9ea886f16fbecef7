#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/message.hpp>

#include "httpserver/exchange.h"
#include "httpserver/router.h"
#include "httpserver/server_core.h"

namespace kiosdeck::httpserver::detail {

// One HTTP connection: reads a request, runs the checks every request passes (host, cross-site,
// limits), hands it to the route's handler and writes the answer the handler composed; then the
// next request on the same connection. Everything here runs on the loop thread.
class HttpSession : public std::enable_shared_from_this<HttpSession>, public AnswerSink {
 public:
  HttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<ServerCore> core);
  void run();
  void send_answer(Response response) override;

 private:
  using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

  void read_header();
  void on_header(boost::beast::error_code ec);
  void read_body();
  void on_body(boost::beast::error_code ec);
  // The request line, headers and route arguments of the request in flight (the body stays in
  // `message`: an upgrade has none). Moves the route's arguments out of match_.
  Request request_of(const boost::beast::http::request<boost::beast::http::string_body>& message);
  void dispatch();
  void upgrade(Handler& handler);
  // Answers without running the handler; closes when the request's body was not read.
  void refuse(Response response, bool close);
  void send(Response response, bool close);
  void on_write(boost::beast::error_code ec, bool close);
  // Half-closes and reads what the client still sends for a moment, so the answer is not lost
  // to a reset when unread body bytes wait on the socket.
  void linger_close();
  Handler* current_handler() const;

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::shared_ptr<ServerCore> core_;
  std::optional<Parser> parser_;
  std::string remote_ip_;

  // The request in flight.
  std::optional<Router::Match> match_;
  std::string method_;
  std::string target_;
  unsigned version_ = 11;
  bool keep_alive_ = true;
  bool head_ = false;
  bool awaiting_answer_ = false;
  std::chrono::steady_clock::time_point started_;
  boost::beast::http::response<boost::beast::http::string_body> answer_;
  std::string linger_buffer_;
};

}  // namespace kiosdeck::httpserver::detail
