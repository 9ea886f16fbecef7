/*
 * Sends W3C WebDriver commands as JSON over HTTP to a running driver and unwraps their answers.
 * driver_command does one exchange and turns a W3C error object into a WebDriverError with its
 * code, and a failed exchange into one without a code. Session keeps idle HttpSession connections
 * grouped by the time-out they were made with; each command borrows one through a Lease and hands
 * it back afterwards unless the exchange broke. create seeds that pool with the connection that
 * made the session, quit deletes the session once, and Element methods are session commands on the
 * element's own path.
 */
#include "webdriver/session.h"

#include <algorithm>

#include <thread>

#include "pcookies/cookie_json.h"
#include "prettylog/logger.h"
#include "webdriver/webdriver_error.h"

namespace kiosdeck::webdriver {
namespace {

// The W3C key under which an element reference travels.
constexpr const char* ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

// Empty when `object` is no object, lacks `key`, or holds a non-string there, so callers read an
// empty result as absent.
std::string text_field(const Json& object, const char* key) {
  if (object.is_object() && object.contains(key) && object[key].is_string()) return object[key].get<std::string>();
  return {};
}

std::string element_id(const Json& value) {
  std::string id = text_field(value, ELEMENT_KEY);
  if (id.empty()) throw WebDriverError("", "driver answered without an element reference");
  return id;
}

// A non-array value gives no handles, and non-string entries are skipped rather than failing the
// call.
std::vector<std::string> handle_list(const Json& value) {
  std::vector<std::string> handles;
  if (value.is_array())
    for (const auto& h : value)
      if (h.is_string()) handles.push_back(h.get<std::string>());
  return handles;
}

}  // namespace

// With a time-out of 2000 ms the connect limit becomes min(5 s, 2 s) = 2 s and the read and total
// limits 2 s; with 10 s the connect limit stays 5 s.
httpclient::SessionOptions driver_http_options(CommandTimeout timeout) {
  httpclient::SessionOptions options;
  options.connect_timeout = std::chrono::seconds(5);
  options.read_timeout = std::chrono::seconds(120);
  if (timeout) {
    options.connect_timeout = std::min<std::chrono::milliseconds>(options.connect_timeout, *timeout);
    options.read_timeout = *timeout;
    options.total_timeout = *timeout;
  }
  // A command must run once: a retried click or navigation could act twice.
  options.resend_on_lost_connection = false;
  return options;
}

Json driver_command(httpclient::HttpSession& http, const std::string& method, const std::string& url,
                    const std::optional<Json>& body) {
  const auto& log = prettylog::get_logger(prettylog::WEBDRIVER_LOGGER);
  // Bodies carry cookie values and typed passwords: only the command itself is logged.
  log.debug("{} {}", method, url);
  httpclient::Response response;
  try {
    httpclient::Headers headers{{"Content-Type", "application/json;charset=UTF-8"}};
    response = http.request(method, url, headers, body ? std::optional<std::string>(body->dump()) : std::nullopt);
  } catch (const httpclient::TransportError& e) {
    throw WebDriverError("", e.what());
  }
  // Parsing without exceptions yields a discarded value for text that is not JSON, handled just
  // below as an error without a code.
  Json answer = Json::parse(response.body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object())
    throw WebDriverError("", "driver answered " + std::to_string(response.status) + " without JSON");
  // An answer without "value" gives a null value.
  Json value = answer.contains("value") ? std::move(answer["value"]) : Json();
  // A 2xx answer that still carries an error object also fails; a missing code becomes "unknown
  // error", so a W3C error never arrives with the empty code that marks a failed exchange.
  if (response.status >= 400 || (value.is_object() && value.contains("error"))) {
    std::string error = text_field(value, "error");
    throw WebDriverError(error.empty() ? "unknown error" : error, text_field(value, "message"));
  }
  return value;
}

// ---- Session ----

class Session::Lease {
 public:
  Lease(Session& session, CommandTimeout timeout)
      : session_(session), timeout_(timeout), connection_(session.take_connection(timeout)) {}
  // A dropped connection is destroyed here instead of returning to the pool.
  ~Lease() {
    if (!broken_) session_.give_back(timeout_, std::move(connection_));
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  httpclient::HttpSession& operator*() { return *connection_; }
  // The exchange failed midway (a time-out, a reset): the connection is not kept.
  void drop() { broken_ = true; }

 private:
  Session& session_;
  CommandTimeout timeout_;
  std::unique_ptr<httpclient::HttpSession> connection_;
  bool broken_ = false;
};

Session::Session(std::string driver_url, std::string id, Json capabilities)
    : driver_url_(std::move(driver_url)), id_(std::move(id)), capabilities_(std::move(capabilities)) {}

// quit is a no-op after the first call, so destroying a quit session sends nothing more.
Session::~Session() { quit(); }

std::unique_ptr<Session> Session::create(const std::string& driver_url, const Json& capabilities) {
  httpclient::HttpSession http(driver_http_options());
  // firstMatch holds one empty object, so alwaysMatch alone decides the capabilities.
  Json body = {{"capabilities", {{"alwaysMatch", capabilities}, {"firstMatch", Json::array({Json::object()})}}}};
  Json value = driver_command(http, "POST", driver_url + "/session", body);
  const std::string id = text_field(value, "sessionId");
  if (id.empty()) throw WebDriverError(std::string(error_code::SESSION_NOT_CREATED), "driver answered without a session id");
  auto session = std::unique_ptr<Session>(
      new Session(driver_url, id, value.contains("capabilities") ? value["capabilities"] : Json::object()));
  // The connection that made the session was built with the options for no time-out, so it is
  // filed under the nullopt key.
  session->give_back(std::nullopt, std::make_unique<httpclient::HttpSession>(std::move(http)));
  return session;
}

// Looking the key up creates an empty list on first use; the lock is released before a new
// connection is made, so building one never blocks other commands.
std::unique_ptr<httpclient::HttpSession> Session::take_connection(CommandTimeout timeout) {
  {
    std::lock_guard lock(pool_mutex_);
    auto& idle = idle_[timeout];
    if (!idle.empty()) {
      auto connection = std::move(idle.back());
      idle.pop_back();
      return connection;
    }
  }
  return std::make_unique<httpclient::HttpSession>(driver_http_options(timeout));
}

void Session::give_back(CommandTimeout timeout, std::unique_ptr<httpclient::HttpSession> connection) {
  if (!connection) return;
  std::lock_guard lock(pool_mutex_);
  // A few kept connections serve the usual two or three concurrent users of one window.
  auto& idle = idle_[timeout];
  // Beyond four kept connections for a time-out, the returned one is simply destroyed.
  if (idle.size() < 4) idle.push_back(std::move(connection));
}

Json Session::command(const std::string& method, const std::string& path, const std::optional<Json>& body,
                      CommandTimeout timeout) {
  if (quit_.load()) throw WebDriverError(std::string(error_code::INVALID_SESSION_ID), "session was quit");
  Lease connection(*this, timeout);
  try {
    return driver_command(*connection, method, driver_url_ + "/session/" + id_ + path, body);
  } catch (const WebDriverError& e) {
    // An empty code means the exchange itself failed (transport error or an answer that was not
    // JSON), so the connection's state is unknown and it is not reused; a W3C error with a code
    // leaves it usable.
    if (e.error().empty()) connection.drop();
    throw;
  }
}

void Session::quit() {
  // exchange sets the flag and reports whether it was already set, so only the first caller sends
  // Delete Session, and command rejects everything afterwards.
  if (quit_.exchange(true)) return;
  try {
    // A lease is taken directly because command would refuse now that quit_ is set.
    Lease connection(*this, std::nullopt);
    driver_command(*connection, "DELETE", driver_url_ + "/session/" + id_, std::nullopt);
  } catch (const std::exception&) {
    // The browser or the driver may already be gone; nothing else to undo.
  }
}

// A value that is not a string makes get throw nlohmann's type error rather than return an empty
// handle.
std::string Session::window_handle() { return command("GET", "/window").get<std::string>(); }

std::vector<std::string> Session::window_handles() { return handle_list(command("GET", "/window/handles")); }

void Session::switch_to_window(const std::string& handle) { command("POST", "/window", Json{{"handle", handle}}); }

std::vector<std::string> Session::close_window(CommandTimeout timeout) {
  return handle_list(command("DELETE", "/window", std::nullopt, timeout));
}

void Session::navigate_to(const std::string& url) { command("POST", "/url", Json{{"url", url}}); }

std::string Session::current_url(CommandTimeout timeout) {
  const Json value = command("GET", "/url", std::nullopt, timeout);
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::string Session::title() {
  const Json value = command("GET", "/title");
  return value.is_string() ? value.get<std::string>() : std::string();
}

void Session::refresh() { command("POST", "/refresh", Json::object()); }

pcookies::CookieList Session::all_cookies(CommandTimeout timeout) {
  const Json value = command("GET", "/cookie", std::nullopt, timeout);
  pcookies::CookieList cookies;
  if (value.is_array())
    for (const auto& cookie : value)
      if (cookie.is_object()) cookies.push_back(pcookies::cookie_from_json(cookie));
  return cookies;
}

void Session::add_cookie(const pcookies::SessionCookie& cookie) {
  command("POST", "/cookie", Json{{"cookie", pcookies::cookie_to_json(cookie)}});
}

void Session::delete_all_cookies() { command("DELETE", "/cookie"); }

void Session::clear_browser_cookies() { execute_cdp("Network.clearBrowserCookies"); }

Json Session::execute_cdp(const std::string& cmd, const Json& params) {
  // Non-object params are replaced by an empty object so the driver always receives an object.
  return command("POST", "/goog/cdp/execute", Json{{"cmd", cmd}, {"params", params.is_object() ? params : Json::object()}});
}

Element Session::find_element(const std::string& css) {
  return Element(*this, element_id(command("POST", "/element", Json{{"using", "css selector"}, {"value", css}})));
}

std::vector<Element> Session::find_elements(const std::string& css) {
  const Json value = command("POST", "/elements", Json{{"using", "css selector"}, {"value", css}});
  std::vector<Element> elements;
  if (value.is_array())
    for (const auto& reference : value) elements.emplace_back(*this, element_id(reference));
  return elements;
}

Element Session::wait_until_clickable(const std::string& css, std::chrono::milliseconds timeout,
                                      std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    try {
      // Each check is a separate command, so the element may turn stale between the find and the
      // checks; that error is caught below and the loop looks again.
      Element element = find_element(css);
      if (element.is_displayed() && element.is_enabled()) return element;
    } catch (const WebDriverError& e) {
      // Not there yet, or replaced while it was looked at: look again.
      if (!e.is(error_code::NO_SUCH_ELEMENT) && !e.is(error_code::STALE_ELEMENT)) throw;
    }
    // The last look is at the deadline itself, so the wait lasts its whole time-out.
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      throw WebDriverError(std::string(error_code::TIMEOUT),
                           "no clickable element for " + css + " within " + std::to_string(timeout.count()) + " ms");
    // The sleep is cut to the time left: with a 1000 ms time-out and 250 ms polls, looks happen
    // near 0, 250, 500, 750 and 1000 ms, and the throw follows the look at the deadline.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(poll, deadline - now));
  }
}

Json Session::execute_script(const std::string& script, const Json& args) {
  // Non-array args are replaced by an empty array.
  return command("POST", "/execute/sync", Json{{"script", script}, {"args", args.is_array() ? args : Json::array()}});
}

// ---- Element ----

void Element::send_keys(std::string_view text) {
  session_->command("POST", "/element/" + id_ + "/value", Json{{"text", std::string(text)}});
}

void Element::click() { session_->command("POST", "/element/" + id_ + "/click", Json::object()); }

void Element::clear() { session_->command("POST", "/element/" + id_ + "/clear", Json::object()); }

std::string Element::text() {
  const Json value = session_->command("GET", "/element/" + id_ + "/text");
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool Element::is_displayed() {
  const Json value = session_->command("GET", "/element/" + id_ + "/displayed");
  // An answer that is not a boolean counts as false.
  return value.is_boolean() && value.get<bool>();
}

bool Element::is_enabled() {
  const Json value = session_->command("GET", "/element/" + id_ + "/enabled");
  return value.is_boolean() && value.get<bool>();
}

std::optional<std::string> Element::attribute(const std::string& name) {
  const Json value = session_->command("GET", "/element/" + id_ + "/attribute/" + name);
  // A null answer (the attribute is absent) gives nullopt.
  if (value.is_string()) return value.get<std::string>();
  return std::nullopt;
}

Json Element::property(const std::string& name) {
  return session_->command("GET", "/element/" + id_ + "/property/" + name);
}

// The same key element_id reads, so an element passed as a script argument reaches the page as
// this reference.
Json Element::as_argument() const { return Json{{ELEMENT_KEY, id_}}; }

}  // namespace kiosdeck::webdriver
