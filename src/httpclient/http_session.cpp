#include "httpclient/http_session.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "prettylog/logger.h"

namespace kiosdeck::httpclient {
namespace {

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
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
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->response->body.size() + n > t->max_body) {
    t->too_large = true;
    return 0;
  }
  t->response->body.append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->answer_seen = true;
    // A new status line (redirect or 100-continue): the headers that follow belong to it.
    t->response->headers.clear();
    t->header_lines = 0;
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

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

bool TransportError::timed_out() const { return curl_code_ == CURLE_OPERATION_TIMEDOUT; }

struct HttpSession::Impl {
  SessionOptions options;
  CURL* curl = nullptr;
  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
  }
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
  if (o.total_timeout.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(o.total_timeout.count()));
  // libcurl has no per-read time-out; a transfer slower than 1 byte/s for the read time-out counts as one.
  const long read_seconds = std::max<long>(1, static_cast<long>((o.read_timeout.count() + 999) / 1000));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, read_seconds);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (o.ca_bundle) {
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &*impl_->options.ca_bundle);
  }
  // Only the web's own schemes, also where a redirect points.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (!o.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, o.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 30L);
  if (o.enable_cookie_engine) curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
}

HttpSession::~HttpSession() = default;
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;

void* HttpSession::native_handle() const { return impl_->curl; }

Response HttpSession::request(const std::string& method, const std::string& url, const Headers& headers,
                              const std::optional<std::string>& body) {
  CURL* c = impl_->curl;
  Response response;
  Transfer transfer{&response, 0, impl_->options.max_header_lines, impl_->options.max_body_bytes, false,
                    impl_->options.resend_on_lost_connection};

  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  for (const auto& [name, value] : headers) {
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* appended = curl_slist_append(header_list.get(), line.c_str());
    if (!appended) throw TransportError(CURLE_OUT_OF_MEMORY, "out of memory");
    (void)header_list.release();
    header_list.reset(appended);
  }

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, before_request);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, &transfer);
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
    if (transfer.header_lines > transfer.max_header_lines)
      throw TransportError(code, "answer has more than " + std::to_string(transfer.max_header_lines) + " header lines");
    if (transfer.too_large) throw TransportError(code, "answer body too large");
    if (transfer.resend_refused)
      throw TransportError(CURLE_GOT_NOTHING, "the connection was closed before an answer arrived (not sent again)");
    throw TransportError(code, std::string(curl_easy_strerror(code)));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  char* effective = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) response.effective_url = effective;
  prettylog::get_logger(prettylog::HTTPCLIENT_LOGGER).debug("\"{} {}\" {}", method, url, response.status);
  return response;
}

}  // namespace kiosdeck::httpclient
