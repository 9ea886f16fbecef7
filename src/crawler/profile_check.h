#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawler/check_result.h"
#include "crawler/cookie_jar.h"
#include "crawler/errors.h"
#include "crawler/jar_cookie.h"
#include "httpclient/http_session.h"
#include "pcookies/object_stream.h"
#include "prettylog/logger.h"

namespace kiosdeck::crawler {

// Seconds allowed for connecting and for each wait for data, in every request of every check.
inline constexpr int REQUEST_TIMEOUT = 5;
// Seconds one request of a check may take in all, however the peer paces its bytes.
inline constexpr int REQUEST_TOTAL_TIMEOUT = 30;
// Header lines accepted in one answer.
inline constexpr int MAX_HEADER_LINES = 1000;

inline constexpr std::string_view CRAWLER_LOGGER = "kiosdeck.crawler";

// Reads one profile's marketplace state over HTTP by replaying the cookies of its session file.
// A scope: constructed on a session file, asked once for a status, destroyed (which closes the HTTP
// session and every connection it kept). Belongs to one thread; checkers share nothing.
class ProfileCheck {
 public:
  // Never fails because of the session file: an unreadable one is logged and the check runs without
  // cookies. `logger` must outlive the checker (loggers of the registry live for the whole run).
  explicit ProfileCheck(std::filesystem::path cookie_file);
  ProfileCheck(std::filesystem::path cookie_file, const prettylog::Logger& logger);
  // Every request of the check goes through `proxy` (the profile's own); nullopt: as without one.
  ProfileCheck(std::filesystem::path cookie_file, const prettylog::Logger& logger,
               const std::optional<helpers::ProxyAddress>& proxy);
  ~ProfileCheck();
  ProfileCheck(const ProfileCheck&) = delete;
  ProfileCheck& operator=(const ProfileCheck&) = delete;

  // A fresh record of defaults each call.
  static CheckResult get_default_result();
  // The merge's domain test; true for every pair, so cookies are matched by name alone.
  static bool is_exact_domain_cookie(std::string_view stored_domain, std::string_view jar_domain);

  // Runs the check of the profile type ("shopee", "bukalapak", "tokopedia", letter case included).
  // Throws ProfileCheckUnknownTypeException for any other type, before any request.
  CheckResult cek_status(std::string_view type);
  CheckResult cek_status_shopee();
  CheckResult cek_status_bukalapak();
  CheckResult cek_status_tokopedia();

  // The stored records with the jar's values merged in (by name), followed by the cookies the
  // marketplace added. Updates the records held in cookies() as well.
  pcookies::CookieList get_updated_cookies();
  // Merges, drops every "XSRF-TOKEN" record and writes the list to `file` (default: cookie_file()).
  // Failures of the write reach the caller.
  void save_updated_cookies(const std::optional<std::filesystem::path>& file = std::nullopt);

  // Closes the HTTP session now; the destructor does it otherwise.
  void close();

  const prettylog::Logger& logger() const { return *logger_; }
  // Throws std::logic_error after close().
  httpclient::HttpSession& session();
  const std::filesystem::path& cookie_file() const { return cookie_file_; }
  // The records exactly as read from the session file (empty when it could not be read).
  const pcookies::CookieList& cookies() const { return cookies_; }
  // Whether the session file was read; false when it was missing, damaged or sealed with another key.
  bool cookies_read() const { return cookies_read_; }
  // The jar's cookies now (the loaded ones as the marketplace left them, and those it added).
  std::vector<JarCookie> jar_cookies() const;
  // The value of the cookie `name` put into the jar from the session file with exactly `domain`
  // (a leading dot counts as a different domain); nullopt when there is none.
  std::optional<std::string> stored_cookie_value(std::string_view name, std::string_view domain) const;

 private:
  void load_cookies();

  const prettylog::Logger* logger_;
  std::filesystem::path cookie_file_;
  pcookies::CookieList cookies_;
  bool cookies_read_ = false;
  std::optional<CookieJar> jar_;  // the session's cookie store; outlives the session
  std::optional<httpclient::HttpSession> session_;
  std::vector<JarCookie> loaded_;  // what went into the jar, in file order
};

}  // namespace kiosdeck::crawler
