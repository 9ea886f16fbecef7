#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kiosdeck::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// An HTTP answer as the test client read it.
struct HttpReply {
  int status = 0;
  HeaderList headers;
  std::string body;
  bool keep_alive = true;

  std::optional<std::string> header(const std::string& name) const;
  bool has(const std::string& name) const { return header(name).has_value(); }
};

// One client connection to a loopback server. Every wait is bounded by `timeout` so a broken
// server fails the test instead of hanging it.
class HttpConnection {
 public:
  explicit HttpConnection(std::uint16_t port, std::string address = "127.0.0.1",
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool connected() const;
  // Sends raw bytes; false when the write failed.
  bool send_raw(const std::string& bytes);
  // Sends a request; Host defaults to localhost:<port>, Content-Length is added for a body.
  bool send(const std::string& method, const std::string& target, const HeaderList& headers = {},
            const std::string& body = {});
  // Reads one answer; nothing on time-out or a connection closed before a whole answer.
  std::optional<HttpReply> read(bool head_request = false);
  // True when the server closes the connection (within `limit`) without sending anything more.
  bool closed_by_server(std::chrono::milliseconds limit);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_;
};

// A request on a fresh connection.
std::optional<HttpReply> http_request(std::uint16_t port, const std::string& method, const std::string& target,
                                      const HeaderList& headers = {}, const std::string& body = {});

// True once `target` answers 200 on `port` within `limit`; the program answers only after its
// start-up work, so this waits for that work.
bool wait_until_answering(std::uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(30),
                          const std::string& target = "/api/bot/status");

// A WebSocket client (Beast's) for tests.
class WsClient {
 public:
  explicit WsClient(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // Handshake on `target`; `host` defaults to localhost:<port>. Returns the handshake's HTTP
  // status (101 on success, else the refusal's status; 0 when no answer came).
  int connect(std::uint16_t port, const std::string& target = "/ws", const HeaderList& headers = {},
              const std::string& host = {});
  // Headers of the handshake answer.
  const HeaderList& handshake_headers() const;
  bool write(const std::string& text);
  // The next message, or nothing on time-out or close.
  std::optional<std::string> read();
  std::optional<std::string> read(std::chrono::milliseconds limit);
  // Whether the server closed the connection (any read failure within `limit`).
  bool closed_by_server(std::chrono::milliseconds limit);
  void set_receive_buffer(int bytes);
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kiosdeck::testing
