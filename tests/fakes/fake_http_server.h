#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kiosdeck::testing {

using FakeHeaders = std::vector<std::pair<std::string, std::string>>;

// One request as the fake received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // the target without its query
  FakeHeaders headers;  // in the order received
  std::string body;

  std::optional<std::string> header(std::string_view name) const;  // first match, any letter case
  std::string query() const;  // the target after '?', or empty
};

// What the fake does with one request.
struct FakeReply {
  enum class Kind { answer, close, reset, raw };
  Kind kind = Kind::answer;
  int status = 200;
  FakeHeaders headers;  // sent in this order, duplicates allowed; Content-Length is added
  std::string body;
  std::string raw;  // Kind::raw: these bytes instead of an answer, then the connection is closed
  std::chrono::milliseconds delay{0};  // waited before acting

  static FakeReply json(int status, const nlohmann::json& body);
  static FakeReply text(int status, std::string body, std::string content_type = "text/html; charset=utf-8");
  static FakeReply closed();  // close the connection without answering
  static FakeReply reset();   // abort the connection (TCP reset) without answering
  static FakeReply raw_bytes(std::string bytes);

  FakeReply& with_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  FakeReply& after(std::chrono::milliseconds wait) {
    delay = wait;
    return *this;
  }
};

using FakeHandler = std::function<FakeReply(const RecordedRequest&)>;

namespace detail {
struct ServerCore;
}

// A scripted HTTP/1.1 server on a free loopback port, served by its own thread. Connections are kept
// open between requests. Each request is recorded, then answered by the route of its method and path
// (a later route for the same method and path replaces an earlier one); others get 404.
class FakeHttpServer {
 public:
  FakeHttpServer();  // plain HTTP
  // HTTPS with the given certificate chain and key (PEM).
  static std::unique_ptr<FakeHttpServer> https(const std::string& cert_chain_pem, const std::string& key_pem);
  // Over a core already listening (what https() builds).
  explicit FakeHttpServer(std::unique_ptr<detail::ServerCore> core);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  void on(std::string method, std::string path, FakeReply reply);
  void on(std::string method, std::string path, FakeHandler handler);
  // Added to every reply's own delay: the latency of a distant server.
  void set_latency(std::chrono::milliseconds latency);

  std::string origin() const;  // "http://127.0.0.1:<port>" or "https://..."
  unsigned short port() const;
  std::vector<RecordedRequest> requests() const;
  std::vector<std::string> paths() const;  // the path of each request, in order
  std::size_t connections() const;          // connections accepted so far
  // Sum over the answered requests of the time from the request read to the answer written.
  std::chrono::nanoseconds total_service_time() const;
  void clear_records();
  void stop();

 private:
  std::unique_ptr<detail::ServerCore> core_;
};

// A loopback port with nothing listening on it, for refused connections.
unsigned short unused_loopback_port();

}  // namespace kiosdeck::testing
