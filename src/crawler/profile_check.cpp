#include "crawler/profile_check.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "configs/constants.h"
#include "crawler/cookie_merge.h"
#include "pcookies/cookie_json.h"
#include "pcookies/session_file.h"

namespace kiosdeck::crawler {
namespace {

// The marketplace checks by profile type. A new marketplace is one more row and one more member.
struct Executor {
  std::string_view type;
  CheckResult (ProfileCheck::*check)();
};
constexpr std::array<Executor, 3> EXECUTORS{{
    {"shopee", &ProfileCheck::cek_status_shopee},
    {"bukalapak", &ProfileCheck::cek_status_bukalapak},
    {"tokopedia", &ProfileCheck::cek_status_tokopedia},
}};

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

httpclient::SessionOptions session_options(const std::optional<helpers::ProxyAddress>& proxy) {
  const auto& c = configs::constants();
  httpclient::SessionOptions options;
  options.user_agent = c.USER_AGENT;
  options.connect_timeout = std::chrono::seconds(REQUEST_TIMEOUT);
  options.read_timeout = std::chrono::seconds(REQUEST_TIMEOUT);
  options.ca_bundle = c.CA_BUNDLE;
  // Connecting and each wait for data are bounded by the time-outs above; a peer trickling bytes would
  // pass both, so the whole exchange has a limit of its own.
  options.total_timeout = std::chrono::seconds(REQUEST_TOTAL_TIMEOUT);
  options.max_header_lines = MAX_HEADER_LINES;
  options.resend_on_lost_connection = false;  // no request of a check is made twice
  options.proxy = proxy;
  return options;
}

}  // namespace

ProfileCheck::ProfileCheck(std::filesystem::path cookie_file)
    : ProfileCheck(std::move(cookie_file), prettylog::get_logger(CRAWLER_LOGGER)) {}

ProfileCheck::ProfileCheck(std::filesystem::path cookie_file, const prettylog::Logger& logger)
    : ProfileCheck(std::move(cookie_file), logger, std::nullopt) {}

ProfileCheck::ProfileCheck(std::filesystem::path cookie_file, const prettylog::Logger& logger,
                           const std::optional<helpers::ProxyAddress>& proxy)
    : logger_(&logger), cookie_file_(std::move(cookie_file)) {
  jar_.emplace();
  // The jar and the session (with its connections and its proxy) belong to this check alone.
  session_.emplace(session_options(proxy));
  session_->set_cookie_store(&*jar_);
  try {
    cookies_ = pcookies::read_cookies(cookie_file_);
    cookies_read_ = true;
  } catch (const std::exception& e) {
    logger_->error("Reading Cookies Error");
    logger_->error("Error: {}", e.what());
    logger_->error("Debug: {}", prettylog::describe_exception(e));
    cookies_.clear();
  }
  load_cookies();
}

ProfileCheck::~ProfileCheck() { close(); }

void ProfileCheck::close() {
  session_.reset();
  jar_.reset();
}

void ProfileCheck::load_cookies() {
  const auto now = unix_now();
  for (const auto& record : cookies_) {
    std::string why;
    auto cookie = jar_cookie_from_record(record, now, &why);
    if (!cookie) {
      const auto* name = record.get(pcookies::CookieKey::kName);
      logger_->debug("Cookie {} not put in the jar: {}",
                     name == nullptr ? "null" : name->is_text() ? std::string(name->as_text()) : pcookies::json_text(*name), why);
      continue;
    }
    jar_->add(*cookie);
    loaded_.push_back(std::move(*cookie));
  }
}

httpclient::HttpSession& ProfileCheck::session() {
  if (!session_) throw std::logic_error("the status checker is closed");
  return *session_;
}

CheckResult ProfileCheck::get_default_result() { return make_default_result(); }

bool ProfileCheck::is_exact_domain_cookie(std::string_view stored_domain, std::string_view jar_domain) {
  return crawler::is_exact_domain_cookie(stored_domain, jar_domain);
}

CheckResult ProfileCheck::cek_status(std::string_view type) {
  for (const auto& executor : EXECUTORS)
    if (executor.type == type) return (this->*executor.check)();
  throw ProfileCheckUnknownTypeException("Tidak ditemukan executor untuk type: " + std::string(type));
}

std::vector<JarCookie> ProfileCheck::jar_cookies() const { return jar_ ? jar_->cookies() : std::vector<JarCookie>{}; }

std::optional<std::string> ProfileCheck::stored_cookie_value(std::string_view name, std::string_view domain) const {
  // The jar treats "h" and ".h" as one domain, so a later cookie of either spelling and the same path
  // replaced an earlier one; only a survivor spelled exactly `domain` counts.
  auto bare = [](std::string_view d) { return d.starts_with('.') ? d.substr(1) : d; };
  std::vector<const JarCookie*> survivors;
  for (const auto& cookie : loaded_) {
    if (cookie.name != name || bare(cookie.domain) != bare(domain)) continue;
    std::erase_if(survivors, [&](const JarCookie* c) { return c->path == cookie.path; });
    survivors.push_back(&cookie);
  }
  for (const auto* cookie : survivors)
    if (cookie->domain == domain) return cookie->value;
  return std::nullopt;
}

pcookies::CookieList ProfileCheck::get_updated_cookies() {
  // The jar still holds every loaded cookie, and names alone decide the merge: yielding the untouched
  // ones first lets a cookie the marketplace set win over a stored one of the same name on another host.
  auto jar = jar_cookies();
  auto bare = [](std::string_view d) { return d.starts_with('.') ? d.substr(1) : d; };
  auto untouched = [&](const JarCookie& c) {
    return std::any_of(loaded_.begin(), loaded_.end(), [&](const JarCookie& l) {
      return l.name == c.name && bare(l.domain) == bare(c.domain) && l.path == c.path && l.value == c.value &&
             l.expiry == c.expiry;
    });
  };
  std::stable_partition(jar.begin(), jar.end(), untouched);
  return merge_jar_cookies(cookies_, jar, *logger_, unix_now());
}

void ProfileCheck::save_updated_cookies(const std::optional<std::filesystem::path>& file) {
  const auto merged = without_xsrf_tokens(get_updated_cookies());
  pcookies::save_cookies(file.value_or(cookie_file_), merged);
}

}  // namespace kiosdeck::crawler
