#include "httpclient/http_session.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "helpers/ascii.h"
#include "prettylog/logger.h"

namespace kiosdeck::httpclient {
namespace {

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  Response* response;
  size_t header_lines = 0;
  size_t max_header_lines;
  size_t max_body;
  bool too_large = false;
  bool allow_resend;
  int requests_sent = 0;
  bool answer_seen = false;
  bool resend_refused = false;
  const BodySink* sink = nullptr;
  size_t body_bytes = 0;
  bool head_given = false;
  bool sink_stopped = false;
  // The read time-out: the exchange ends once no byte has moved for this long.
  std::chrono::milliseconds idle_limit{0};
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  curl_off_t bytes_moved = 0;
  bool idle_timed_out = false;
};

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// An answer the session follows to its Location instead of handing it on.
bool followed(const Response& r) { return is_redirect(r.status) && r.header("Location").has_value(); }

bool give_head(Transfer* t) {
  t->head_given = true;
  if (t->sink->on_head && !t->sink->on_head(*t->response)) t->sink_stopped = true;
  return !t->sink_stopped;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->last_activity = std::chrono::steady_clock::now();
  const size_t n = size * count;
  if (t->body_bytes + n > t->max_body) {
    t->too_large = true;
    return 0;
  }
  t->body_bytes += n;
  if (!t->sink || followed(*t->response)) {
    t->response->body.append(data, n);
    return n;
  }
  if (!t->head_given && !give_head(t)) return 0;
  if (t->sink->on_data && !t->sink->on_data(std::string_view(data, n))) {
    t->sink_stopped = true;
    return 0;
  }
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->last_activity = std::chrono::steady_clock::now();
  const size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->answer_seen = true;
    // A new status line (redirect or 100-continue): the headers that follow belong to it.
    t->response->headers.clear();
    t->header_lines = 0;
    const auto space = line.find(' ');
    t->response->status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    return n;
  }
  // The blank line that ends the header block is not a header line.
  if (line.empty()) return n;
  if (++t->header_lines > t->max_header_lines) return 0;
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  t->response->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return n;
}

// libcurl has no per-read time-out, and its low-speed check averages over whole seconds, so it
// fires a second or more late. The progress callback runs at least about once a second while an
// exchange waits; the time-out is measured there from the last moment a byte moved.
int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (downloaded + uploaded != t->bytes_moved) {
    t->bytes_moved = downloaded + uploaded;
    t->last_activity = now;
    return 0;
  }
  if (t->idle_limit.count() > 0 && now - t->last_activity >= t->idle_limit) {
    t->idle_timed_out = true;
    return 1;
  }
  return 0;
}

// Adds the extra CA file to the store libcurl has already filled with the system's CAs, so the
// file widens trust instead of replacing it (CURLOPT_CAINFO alone would drop the system store).
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
  const auto* file = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (!store || X509_STORE_load_file(store, file->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

// Called before each request goes out. A second call with no answer in between is libcurl sending
// the request again on a new connection because the kept one died; refused when the session says so.
int before_request(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  if (t->requests_sent > 0 && !t->answer_seen && !t->allow_resend) {
    t->resend_refused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  ++t->requests_sent;
  t->answer_seen = false;
  return CURL_PREREQFUNC_OK;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Scheme, host and path of a URL as the cookie rules see them; nullopt when libcurl cannot parse it.
std::optional<RequestTarget> target_of(const std::string& url) {
  const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(parsed.get(), which, &value, 0) != CURLUE_OK || !value) return std::string();
    std::string text(value);
    curl_free(value);
    return text;
  };
  RequestTarget target{helpers::ascii_lower(part(CURLUPART_SCHEME)), helpers::ascii_lower(part(CURLUPART_HOST)), part(CURLUPART_PATH)};
  if (target.host.size() >= 2 && target.host.front() == '[' && target.host.back() == ']')
    target.host = target.host.substr(1, target.host.size() - 2);
  if (target.path.empty()) target.path = "/";
  return target;
}

// One exchange as it goes on the wire.
struct Hop {
  std::string method;
  std::string url;
  Headers headers;
  std::optional<std::string> body;
};

// The next hop of a redirect, as browsers and libcurl make it: 303 turns every method but HEAD into a
// GET without body, 301 and 302 turn a POST into one; 307 and 308 repeat the request as it was.
// Credentials given for one host are not handed to another.
Hop redirected(Hop hop, long status, std::string location, bool same_host) {
  const bool to_get = (status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST");
  if (to_get) {
    hop.method = "GET";
    hop.body.reset();
  }
  if (!same_host)
    std::erase_if(hop.headers, [](const auto& h) { return helpers::ascii_iequals(h.first, "authorization") || helpers::ascii_iequals(h.first, "cookie"); });
  hop.url = std::move(location);
  return hop;
}

bool tunnels(const helpers::ProxyAddress& proxy) { return proxy.scheme == "http" || proxy.scheme == "https"; }

// Reads what libcurl knows of the proxy's part in a failed exchange.
ProxyTrouble proxy_trouble_of(CURL* c, CURLcode code) {
  long connect_code = 0;
  curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connect_code);
  if (connect_code == 401 || connect_code == 407) return ProxyTrouble::refused_credentials;
  long socks_error = CURLPX_OK;
  curl_easy_getinfo(c, CURLINFO_PROXY_ERROR, &socks_error);
  switch (socks_error) {
    case CURLPX_USER_REJECTED:
    case CURLPX_NO_AUTH:
    case CURLPX_LONG_USER:
    case CURLPX_LONG_PASSWD:
      return ProxyTrouble::refused_credentials;
    case CURLPX_RECV_AUTH:
    case CURLPX_SEND_AUTH:
    case CURLPX_RECV_CONNECT:
    case CURLPX_SEND_CONNECT:
    case CURLPX_CLOSED:
    case CURLPX_BAD_VERSION:
      return ProxyTrouble::not_answering;
    default:
      break;
  }
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:  // with a proxy set, the proxy is the only peer libcurl connects to
      return ProxyTrouble::not_answering;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: {
      // Before the way to the origin stood (no tunnel answer, nothing ready to send), only the proxy
      // can have kept silent or hung up.
      curl_off_t ready_after = 0;
      curl_easy_getinfo(c, CURLINFO_PRETRANSFER_TIME_T, &ready_after);
      return connect_code == 0 && ready_after == 0 ? ProxyTrouble::not_answering : ProxyTrouble::none;
    }
    default:
      return ProxyTrouble::none;
  }
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (helpers::ascii_iequals(k, name)) return v;
  return std::nullopt;
}

bool TransportError::timed_out() const { return curl_code_ == CURLE_OPERATION_TIMEDOUT; }

struct HttpSession::Impl {
  SessionOptions options;
  CURL* curl = nullptr;
  CookieStore* cookies = nullptr;
  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
  }

  // One exchange, redirects not followed; `location` receives the absolute target of a redirect.
  Response exchange(const Hop& hop, const std::optional<RequestTarget>& target, std::optional<long> timeout_ms,
                    const BodySink* sink, std::string& location);
};

HttpSession::HttpSession(SessionOptions options) : impl_(std::make_unique<Impl>()) {
  global_init_once();
  impl_->options = std::move(options);
  impl_->curl = curl_easy_init();
  if (!impl_->curl) throw TransportError(CURLE_FAILED_INIT, "libcurl could not create a session");
  CURL* c = impl_->curl;
  const auto& o = impl_->options;
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
  // OpenSSL has no certificate store of its own on Windows: libcurl fills it from the system's.
  curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  if (o.ca_bundle) {
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &*impl_->options.ca_bundle);
  }
  // Only the web's own schemes; where a redirect points is checked hop by hop.
  const char* schemes = o.https_only ? "https" : "http,https";
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, schemes);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
  if (!o.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, o.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  if (o.proxy) {
    // libcurl copies these texts; the password is handed over as it is and never put into a URL.
    curl_easy_setopt(c, CURLOPT_PROXY, helpers::proxy_server_url(*o.proxy).c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    if (!o.proxy->user.empty()) {
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, o.proxy->user.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, o.proxy->password.c_str());
    }
    curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, tunnels(*o.proxy) ? 1L : 0L);
    // The tunnel's own answer is not the origin's: its headers never reach the response.
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  }
}

HttpSession::~HttpSession() = default;
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;

void HttpSession::set_cookie_store(CookieStore* store) { impl_->cookies = store; }

Response HttpSession::request(const std::string& method, const std::string& url, const Headers& headers,
                              const std::optional<std::string>& body) {
  return perform(method, url, headers, body, nullptr);
}

Response HttpSession::stream(const std::string& url, const BodySink& sink, const Headers& headers) {
  CURL* c = impl_->curl;
  // The sink sees the bytes as the server holds them (an archive is checked against their digest).
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
  struct RestoreDecoding {
    CURL* c;
    ~RestoreDecoding() { curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, ""); }
  } restore{c};
  return perform("GET", url, headers, std::nullopt, &sink);
}

Response HttpSession::perform(const std::string& method, const std::string& url, const Headers& headers,
                              const std::optional<std::string>& body, const BodySink* sink) {
  using Clock = std::chrono::steady_clock;
  const auto& o = impl_->options;
  const auto started = Clock::now();
  Hop hop{method, url, headers, body};
  for (size_t redirects = 0;; ++redirects) {
    std::optional<long> timeout_ms;
    if (o.total_timeout.count() > 0) {
      const auto left = o.total_timeout - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
      if (left.count() <= 0)
        throw TransportError(CURLE_OPERATION_TIMEDOUT,
                             "Request took longer than its limit of " + std::to_string(o.total_timeout.count()) + " ms");
      timeout_ms = static_cast<long>(left.count());
    }
    const auto target = target_of(hop.url);
    std::string location;
    Response response = impl_->exchange(hop, target, timeout_ms, sink, location);
    if (!followed(response) || location.empty()) return response;
    if (redirects >= o.max_redirects)
      throw TransportError(CURLE_TOO_MANY_REDIRECTS, "Maximum (" + std::to_string(o.max_redirects) + ") redirects followed");
    const auto next = target_of(location);
    if (!next || (next->scheme != "http" && next->scheme != "https"))
      throw TransportError(CURLE_UNSUPPORTED_PROTOCOL, "redirect to a URL that is not http or https");
    if (o.https_only && next->scheme != "https")
      throw TransportError(CURLE_UNSUPPORTED_PROTOCOL, "redirect away from HTTPS to " + next->scheme);
    const bool same_host = target && target->host == next->host;
    hop = redirected(std::move(hop), response.status, std::move(location), same_host);
  }
}

Response HttpSession::Impl::exchange(const Hop& hop, const std::optional<RequestTarget>& target,
                                     std::optional<long> timeout_ms, const BodySink* sink, std::string& location) {
  CURL* c = curl;
  const std::string& method = hop.method;
  const std::string& url = hop.url;
  const std::optional<std::string>& body = hop.body;
  Response response;
  Transfer transfer{&response, 0, options.max_header_lines, options.max_body_bytes, false,
                    options.resend_on_lost_connection};
  transfer.sink = sink;
  transfer.idle_limit = options.read_timeout;

  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  auto add_line = [&](const std::string& line) {
    curl_slist* appended = curl_slist_append(header_list.get(), line.c_str());
    if (!appended) throw TransportError(CURLE_OUT_OF_MEMORY, "out of memory");
    (void)header_list.release();
    header_list.reset(appended);
  };
  for (const auto& [name, value] : hop.headers) add_line(value.empty() ? name + ";" : name + ": " + value);
  if (cookies && target) {
    const std::string cookie = cookies->cookie_header(*target);
    if (!cookie.empty()) add_line("Cookie: " + cookie);
  }

  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms ? std::max(1L, *timeout_ms) : 0L);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, before_request);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  if (method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  const CURLcode code = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
  if (code != CURLE_OK) {
    const ProxyTrouble trouble = options.proxy ? proxy_trouble_of(c, code) : ProxyTrouble::none;
    if (trouble == ProxyTrouble::refused_credentials)
      throw TransportError(code, "the proxy refused the user name or password", trouble);
    if (transfer.idle_timed_out)
      throw TransportError(CURLE_OPERATION_TIMEDOUT,
                           "Read timed out: nothing received for " + std::to_string(options.read_timeout.count()) + " ms",
                           trouble);
    if (trouble == ProxyTrouble::not_answering)
      throw TransportError(code, "the proxy did not answer: " + std::string(curl_easy_strerror(code)), trouble);
    if (transfer.header_lines > transfer.max_header_lines)
      throw TransportError(code, "answer has more than " + std::to_string(transfer.max_header_lines) + " header lines");
    if (transfer.too_large) throw TransportError(code, "answer body too large");
    if (transfer.sink_stopped) throw TransportError(code, "the transfer was stopped by its receiver");
    if (transfer.resend_refused)
      throw TransportError(CURLE_GOT_NOTHING, "the connection was closed before an answer arrived (not sent again)");
    throw TransportError(code, std::string(curl_easy_strerror(code)));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  char* effective = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) response.effective_url = effective;
  char* redirect = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) location = redirect;
  if (cookies && target) {
    for (const auto& [name, value] : response.headers)
      if (helpers::ascii_iequals(name, "Set-Cookie")) cookies->receive(*target, value);
  }
  if (sink && !followed(response) && !transfer.head_given && !give_head(&transfer))
    throw TransportError(CURLE_WRITE_ERROR, "the transfer was stopped by its receiver");
  // Looked up once: every checker thread asks for it after each request, and the lookup takes the
  // registry's lock.
  static const prettylog::Logger& log = prettylog::get_logger(prettylog::HTTPCLIENT_LOGGER);
  log.debug("\"{} {}\" {}", method, url, response.status);
  return response;
}

}  // namespace kiosdeck::httpclient
