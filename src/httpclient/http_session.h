#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kiosdeck::httpclient {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Response {
  long status = 0;
  Headers headers;  // in the order received, names as sent
  std::string body;
  std::string effective_url;

  std::optional<std::string> header(std::string_view name) const;  // first match, case-insensitive
};

// The request never got an answer: name resolution, refused or reset connection, TLS, time-out.
class TransportError : public std::runtime_error {
 public:
  TransportError(int curl_code, const std::string& message) : std::runtime_error(message), curl_code_(curl_code) {}
  int curl_code() const { return curl_code_; }
  bool timed_out() const;

 private:
  int curl_code_;
};

struct SessionOptions {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{5000};
  // Longest wait for data while an answer is on its way (also the wait for the first byte).
  std::chrono::milliseconds read_timeout{5000};
  // 0: no overall limit.
  std::chrono::milliseconds total_timeout{0};
  std::optional<std::string> ca_bundle;  // an extra CA file trusted besides the system's
  bool enable_cookie_engine = false;
  size_t max_header_lines = 1000;
  size_t max_body_bytes = 64 * 1024 * 1024;
  // libcurl sends a request again on a new connection when a kept connection dies before any answer;
  // false makes that a TransportError instead, so every request goes out once.
  bool resend_on_lost_connection = true;
};

// One HTTP session: one libcurl easy handle, so connections are kept between requests, and
// (when enabled) libcurl's cookie engine as the jar. Not shared between threads.
class HttpSession {
 public:
  explicit HttpSession(SessionOptions options = {});
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;
  HttpSession(HttpSession&&) noexcept;
  HttpSession& operator=(HttpSession&&) noexcept;

  // Throws TransportError when no answer could be read.
  Response request(const std::string& method, const std::string& url, const Headers& headers = {},
                   const std::optional<std::string>& body = std::nullopt);
  Response get(const std::string& url, const Headers& headers = {}) { return request("GET", url, headers); }
  Response post(const std::string& url, const std::string& body, const Headers& headers = {}) {
    return request("POST", url, headers, body);
  }

  // The raw libcurl easy handle (CURL*), for the cookie engine's own interface.
  void* native_handle() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kiosdeck::httpclient
