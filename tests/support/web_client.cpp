/*
 * Blocking test clients built on Beast's asynchronous calls. Each connection owns a private
 * io_context, starts a single operation whose handler records its error and sets a done flag, and
 * run_until drives the context in 20 ms slices until that flag is set or a deadline passes.
 * HttpConnection writes request text it builds by hand and parses answers with Beast's response
 * parser; http_request wraps one connect-send-read round, and wait_until_answering repeats it.
 * WsClient performs the handshake, then reads and writes text messages; a read that runs out of
 * time closes the socket, and later reads and writes on that client report it as closed.
 */
#include "web_client.h"

#include <chrono>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace kiosdeck::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// HTTP header names compare without regard to case, so "content-length" matches "Content-Length".
// Strings of different lengths never match.
bool iequal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Runs the io_context until the started operation completes or `limit` passes.
bool run_until(asio::io_context& io, bool& done, std::chrono::milliseconds limit) {
  // An earlier call can leave the context stopped once it ran out of work, and a stopped context's
  // run_for would return at once.
  io.restart();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    io.run_for(std::chrono::milliseconds(20));
    // When the context runs out of work it stops, and restart lets the next slice run while the
    // deadline still allows.
    if (io.stopped()) io.restart();
  }
  return done;
}

}  // namespace

// The first matching header in received order wins, and later duplicates are never returned.
std::optional<std::string> HttpReply::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (iequal(key, name)) return value;
  }
  return std::nullopt;
}

struct HttpConnection::Impl {
  asio::io_context io;
  // Declared after io, so the stream is built on it and destroyed before it.
  beast::tcp_stream stream{io};
  beast::flat_buffer buffer;
  std::chrono::milliseconds timeout;
  bool ok = false;
};

// The throwing overload of make_address rejects a malformed address with an exception, while a
// failed connect is only recorded in ok.
HttpConnection::HttpConnection(std::uint16_t port, std::string address, std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>()), port_(port) {
  impl_->timeout = timeout;
  beast::error_code ec;
  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  impl_->stream.socket().connect(endpoint, ec);
  impl_->ok = !ec;
}

HttpConnection::~HttpConnection() = default;

bool HttpConnection::connected() const { return impl_->ok; }

bool HttpConnection::send_raw(const std::string& bytes) {
  bool done = false;
  beast::error_code result;
  // The stream's own timer cancels the write with beast::error::timeout. run_until waits one
  // second longer, so that cancellation normally reaches the handler before run_until gives up.
  impl_->stream.expires_after(impl_->timeout);
  asio::async_write(impl_->stream, asio::buffer(bytes), [&](beast::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  return run_until(impl_->io, done, impl_->timeout + std::chrono::seconds(1)) && !result;
}

bool HttpConnection::send(const std::string& method, const std::string& target, const HeaderList& headers,
                          const std::string& body) {
  // The request is assembled by hand so tests can send any header set. Host is added only when
  // absent, and Content-Length only when neither it nor Transfer-Encoding was given and there is a
  // body or the method is POST or PUT. For example, an empty POST gets "Content-Length: 0".
  std::string text = method + " " + target + " HTTP/1.1\r\n";
  bool has_host = false;
  bool has_length = false;
  for (const auto& [name, value] : headers) {
    if (iequal(name, "Host")) has_host = true;
    if (iequal(name, "Content-Length") || iequal(name, "Transfer-Encoding")) has_length = true;
  }
  if (!has_host) text += "Host: localhost:" + std::to_string(port_) + "\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  if (!has_length && (!body.empty() || method == "POST" || method == "PUT")) {
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  text += "\r\n" + body;
  return send_raw(text);
}

std::optional<HttpReply> HttpConnection::read(bool head_request) {
  http::response_parser<http::string_body> parser;
  // 256 << 20 allows bodies of up to 268435456 bytes, well beyond Beast's default limit.
  parser.body_limit(256U << 20);
  // An answer to HEAD carries a Content-Length but no body, so the parser must not wait for one.
  parser.skip(head_request);
  bool done = false;
  beast::error_code result;
  impl_->stream.expires_after(impl_->timeout);
  // impl_->buffer outlives the call, so bytes read past one answer, such as a pipelined second
  // answer, stay there for the next read.
  http::async_read(impl_->stream, impl_->buffer, parser, [&](beast::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  if (!run_until(impl_->io, done, impl_->timeout + std::chrono::seconds(1)) || result) return std::nullopt;
  const auto& message = parser.get();
  HttpReply reply;
  reply.status = static_cast<int>(message.result_int());
  for (const auto& field : message) reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  reply.body = message.body();
  reply.keep_alive = message.keep_alive();
  return reply;
}

// Each pass reads and discards whatever arrives. Any error other than timeout, such as end of
// stream or a reset, counts as the server closing. A timeout, or reaching the deadline, means the
// connection was still open.
bool HttpConnection::closed_by_server(std::chrono::milliseconds limit) {
  // Whatever the server still sends (an answer, a close frame) is read past until it closes.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char scratch[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    bool done = false;
    beast::error_code result;
    // The remaining time is taken from the one deadline, so all passes together stay within
    // `limit`.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    impl_->stream.expires_after(left);
    impl_->stream.async_read_some(asio::buffer(scratch), [&](beast::error_code ec, std::size_t) {
      result = ec;
      done = true;
    });
    if (!run_until(impl_->io, done, left + std::chrono::seconds(1))) return false;
    if (result) return result != beast::error::timeout;
  }
  return false;
}

bool wait_until_answering(std::uint16_t port, std::chrono::milliseconds limit, const std::string& target) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each attempt uses a fresh connection. A refused connection gives nullopt and is retried 10
    // ms later.
    if (const auto reply = http_request(port, "GET", target); reply && reply->status == 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::optional<HttpReply> http_request(std::uint16_t port, const std::string& method, const std::string& target,
                                      const HeaderList& headers, const std::string& body) {
  HttpConnection connection(port);
  if (!connection.connected() || !connection.send(method, target, headers, body)) return std::nullopt;
  // Passing the HEAD flag keeps the parser from waiting for a body.
  return connection.read(method == "HEAD");
}

struct WsClient::Impl {
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;
  std::chrono::milliseconds timeout;
  HeaderList handshake_headers;
  bool open = false;
};

WsClient::WsClient(std::chrono::milliseconds timeout) : impl_(std::make_unique<Impl>()) { impl_->timeout = timeout; }

WsClient::~WsClient() { close(); }

// Asio's connect uses an already open socket as it is, so opening it here lets the buffer size
// take effect before connect() runs.
void WsClient::set_receive_buffer(int bytes) {
  beast::error_code ec;
  auto& socket = beast::get_lowest_layer(impl_->ws).socket();
  if (!socket.is_open()) socket.open(tcp::v4(), ec);
  socket.set_option(asio::socket_base::receive_buffer_size(bytes), ec);
}

int WsClient::connect(std::uint16_t port, const std::string& target, const HeaderList& headers,
                      const std::string& host) {
  auto& lowest = beast::get_lowest_layer(impl_->ws);
  beast::error_code ec;
  lowest.socket().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return 0;
  // request.set replaces any field of the same name, so the caller's headers override Beast's own.
  // If the list names a header twice, the last value wins.
  impl_->ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
    for (const auto& [name, value] : headers) request.set(name, value);
  }));
  websocket::response_type response;
  bool done = false;
  beast::error_code result;
  lowest.expires_after(impl_->timeout);
  impl_->ws.async_handshake(response, host.empty() ? "localhost:" + std::to_string(port) : host, target,
                            [&](beast::error_code e) {
                              result = e;
                              done = true;
                            });
  // Gives 0 when the handshake never completes in time. When the server refuses, the answer's
  // status is returned and open stays false.
  if (!run_until(impl_->io, done, impl_->timeout + std::chrono::seconds(1))) return 0;
  // Later reads are bounded by run_until instead of the stream timer, so an idle connection is not
  // cut off by a timer left over from the handshake.
  lowest.expires_never();
  impl_->handshake_headers.clear();
  for (const auto& field : response) {
    impl_->handshake_headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  impl_->open = !result;
  return static_cast<int>(response.result_int());
}

const HeaderList& WsClient::handshake_headers() const { return impl_->handshake_headers; }

bool WsClient::write(const std::string& text) {
  if (!impl_->open) return false;
  bool done = false;
  beast::error_code result;
  // Marks outgoing frames as text rather than binary.
  impl_->ws.text(true);
  impl_->ws.async_write(asio::buffer(text), [&](beast::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  return run_until(impl_->io, done, impl_->timeout) && !result;
}

std::optional<std::string> WsClient::read() { return read(impl_->timeout); }

std::optional<std::string> WsClient::read(std::chrono::milliseconds limit) {
  if (!impl_->open) return std::nullopt;
  bool done = false;
  beast::error_code result;
  impl_->ws.async_read(impl_->buffer, [&](beast::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  // Closing the socket cancels the pending read. poll runs its aborted handler now, while done and
  // result still exist on this stack.
  if (!run_until(impl_->io, done, limit)) {
    // Abandon the read: the connection is unusable afterwards.
    beast::get_lowest_layer(impl_->ws).socket().close();
    impl_->open = false;
    impl_->io.restart();
    impl_->io.poll();
    return std::nullopt;
  }
  // Any read error, including the server's close frame, leaves the client closed.
  if (result) {
    impl_->open = false;
    return std::nullopt;
  }
  std::string text = beast::buffers_to_string(impl_->buffer.data());
  // Emptying the buffer keeps the next message from being appended to this one.
  impl_->buffer.consume(impl_->buffer.size());
  return text;
}

bool WsClient::closed_by_server(std::chrono::milliseconds limit) {
  if (!impl_->open) return true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    bool done = false;
    beast::error_code result;
    impl_->ws.async_read(impl_->buffer, [&](beast::error_code ec, std::size_t) {
      result = ec;
      done = true;
    });
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!run_until(impl_->io, done, left)) {
      beast::get_lowest_layer(impl_->ws).socket().close();
      impl_->open = false;
      impl_->io.restart();
      impl_->io.poll();
      return false;
    }
    // Messages that arrive before the close are dropped, and the loop reads again.
    impl_->buffer.consume(impl_->buffer.size());
    if (result) {
      impl_->open = false;
      return true;
    }
  }
  return false;
}

void WsClient::close() {
  if (!impl_) return;
  beast::error_code ec;
  auto& socket = beast::get_lowest_layer(impl_->ws).socket();
  if (socket.is_open()) {
    // Errors are ignored through ec, so close can be called repeatedly, including from the
    // destructor after an earlier close.
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }
  impl_->open = false;
}

}  // namespace kiosdeck::testing
