#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "helpers/proxy_address.h"
#include "httpclient/cookie_store.h"

namespace kiosdeck::httpclient {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Response {
  long status = 0;
  Headers headers;  // in the order received, names as sent
  std::string body;
  std::string effective_url;

  std::optional<std::string> header(std::string_view name) const;  // first match, case-insensitive
};

// What a session's proxy had to do with a failed request.
enum class ProxyTrouble {
  none,                 // no proxy, or the proxy carried the request and the failure lay beyond it
  refused_credentials,  // the proxy turned the user name or password down (407, or 401 as some answer)
  not_answering,        // the proxy could not be reached or did not answer in time
};

// The request never got an answer: name resolution, refused or reset connection, TLS, time-out,
// a proxy that refused or did not answer.
class TransportError : public std::runtime_error {
 public:
  TransportError(int curl_code, const std::string& message, ProxyTrouble proxy_trouble = ProxyTrouble::none)
      : std::runtime_error(message), curl_code_(curl_code), proxy_trouble_(proxy_trouble) {}
  int curl_code() const { return curl_code_; }
  bool timed_out() const;
  ProxyTrouble proxy_trouble() const { return proxy_trouble_; }

 private:
  int curl_code_;
  ProxyTrouble proxy_trouble_;
};

// Takes an answer's body piece by piece instead of in Response::body.
struct BodySink {
  // Once, before the first piece (or after the transfer when the body is empty), with the final
  // answer's status and headers. False stops the transfer.
  std::function<bool(const Response& head)> on_head;
  // Each piece of the body as it arrives, undecoded. False stops the transfer.
  std::function<bool(std::string_view piece)> on_data;
};

struct SessionOptions {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{5000};
  // Longest wait for data while an answer is on its way (also the wait for the first byte).
  std::chrono::milliseconds read_timeout{5000};
  // Longest time one request may take from the first connect to the last byte, redirects included;
  // 0: no overall limit. The read time-out alone lets a peer that trickles bytes hold a request forever.
  std::chrono::milliseconds total_timeout{0};
  std::optional<std::string> ca_bundle;  // an extra CA file trusted besides the system's
  size_t max_header_lines = 1000;
  size_t max_redirects = 30;
  size_t max_body_bytes = 64 * 1024 * 1024;
  // libcurl sends a request again on a new connection when a kept connection dies before any answer;
  // false makes that a TransportError instead, so every request goes out once.
  bool resend_on_lost_connection = true;
  // Only HTTPS, for the request and every redirect it leads to: what comes over this session must
  // come from a server whose certificate was checked. Anything else is a TransportError.
  bool https_only = false;
  // The proxy every request and redirect of the session goes through. An HTTP or HTTPS proxy carries
  // each request as a tunnel (CONNECT), plain-HTTP origins included, so it never reads a request and
  // any answer of its own is a TransportError; socks5h leaves name resolution to the proxy. The
  // environment's no_proxy does not apply. nullopt: libcurl's default, which takes a proxy from the
  // environment (http_proxy, https_proxy, all_proxy) when one is set there.
  std::optional<helpers::ProxyAddress> proxy;
};

// One HTTP session: one libcurl easy handle, so connections are kept between requests. Redirects are
// followed here, hop by hop, so that a cookie store attached to the session composes the Cookie header
// of every hop and hears every Set-Cookie; libcurl's own cookie engine is never used (it leaves cookies
// out of a header past about 8 KB). Not shared between threads.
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
  // GET whose body goes to `sink` as it arrives, byte for byte as sent (no content decoding); the
  // returned Response has no body. Throws TransportError when the whole answer could not be read,
  // also when the sink stopped it. The body limit of the options applies.
  Response stream(const std::string& url, const BodySink& sink, const Headers& headers = {});

  // The jar whose cookies go with each request; nullptr: none. Not owned; it must outlive its use.
  void set_cookie_store(CookieStore* store);

 private:
  Response perform(const std::string& method, const std::string& url, const Headers& headers,
                   const std::optional<std::string>& body, const BodySink* sink);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kiosdeck::httpclient
