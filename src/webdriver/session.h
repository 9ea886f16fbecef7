#pragma once
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "httpclient/http_session.h"
#include "pcookies/session_cookie.h"

namespace kiosdeck::webdriver {

using Json = nlohmann::ordered_json;

// Special keys for Element::send_keys (W3C key codes in UTF-8).
namespace keys {
inline constexpr std::string_view ENTER = "\xEE\x80\x87";  // U+E007
inline constexpr std::string_view TAB = "\xEE\x80\x84";    // U+E004
}  // namespace keys

class Session;

// A reference to an element of the page, valid while its session and the page live. Every
// operation is one command of its own; errors arrive as WebDriverError (for example
// "stale element reference" once the page has changed).
class Element {
 public:
  Element(Session& session, std::string id) : session_(&session), id_(std::move(id)) {}
  const std::string& id() const { return id_; }

  void send_keys(std::string_view text);  // Element Send Keys; keys::ENTER presses Enter
  void click();                           // Element Click
  void clear();                           // Element Clear
  std::string text();                     // Get Element Text
  bool is_displayed();                    // Element Displayed
  bool is_enabled();                      // Is Element Enabled
  std::optional<std::string> attribute(const std::string& name);  // Get Element Attribute (the markup's)
  Json property(const std::string& name);                         // Get Element Property (the live one)
  // The element's reference as a script argument: {"element-6066-...": id}.
  Json as_argument() const;

 private:
  Session* session_;
  std::string id_;
};

// The longest a command may wait for the driver's answer; nothing: the driver's own time-outs
// bound it (a page load may take minutes). A command that runs out fails with WebDriverError
// without a code, while the driver may still carry it out.
using CommandTimeout = std::optional<std::chrono::milliseconds>;

// A W3C WebDriver session on a running driver: a thin JSON-over-HTTP layer.
//
// Safe to use from several threads at once: every command is a request of its own, sent on a
// connection that no other command uses at that moment (connections are pooled and kept open).
// The session is deleted (the browser quits) when the object is destroyed or quit() is called.
class Session {
 public:
  // New Session: POST /session with {"capabilities": {"alwaysMatch": capabilities}}. Throws WebDriverError.
  static std::unique_ptr<Session> create(const std::string& driver_url, const Json& capabilities);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& id() const { return id_; }
  const std::string& driver_url() const { return driver_url_; }
  const Json& capabilities() const { return capabilities_; }

  // Windows.
  std::string window_handle();                // Get Window Handle
  std::vector<std::string> window_handles();  // Get Window Handles
  void switch_to_window(const std::string& handle);
  std::vector<std::string> close_window(CommandTimeout timeout = std::nullopt);  // Close Window; the handles still open

  // Navigation.
  void navigate_to(const std::string& url);
  std::string current_url(CommandTimeout timeout = std::nullopt);
  std::string title();
  void refresh();

  // Cookies, each with every key the driver reports (name, value, domain, path, secure, httpOnly,
  // expiry, sameSite, ...) in its order.
  pcookies::CookieList all_cookies(CommandTimeout timeout = std::nullopt);  // Get All Cookies
  void add_cookie(const pcookies::SessionCookie& cookie);
  // Only the cookies the current page can see; those of other hosts stay in the browser.
  void delete_all_cookies();
  // Every cookie of the browser, of every host (DevTools Network.clearBrowserCookies).
  void clear_browser_cookies();

  // A DevTools command passed on by ChromeDriver (POST /goog/cdp/execute); its result.
  Json execute_cdp(const std::string& cmd, const Json& params = Json::object());

  // Elements by CSS selector.
  Element find_element(const std::string& css);  // throws "no such element" when absent
  std::vector<Element> find_elements(const std::string& css);
  // Waits until an element matching `css` exists, is displayed and is enabled, checking every
  // `poll`; throws WebDriverError "timeout" when `timeout` passes first.
  Element wait_until_clickable(const std::string& css, std::chrono::milliseconds timeout,
                               std::chrono::milliseconds poll = std::chrono::milliseconds(250));

  // Execute Script (synchronous): the script's return value.
  Json execute_script(const std::string& script, const Json& args = Json::array());

  // Any command relative to the session ("/url", "/cookie", ...); returns the answer's "value".
  Json command(const std::string& method, const std::string& path, const std::optional<Json>& body = std::nullopt,
               CommandTimeout timeout = std::nullopt);

  // Delete Session; errors are ignored. Commands afterwards fail with "invalid session id".
  void quit();
  bool is_quit() const { return quit_.load(); }

 private:
  Session(std::string driver_url, std::string id, Json capabilities);

  // A connection taken from the pool for one command, returned when the command is done.
  class Lease;
  std::unique_ptr<httpclient::HttpSession> take_connection(CommandTimeout timeout);
  void give_back(CommandTimeout timeout, std::unique_ptr<httpclient::HttpSession> connection);

  const std::string driver_url_;
  const std::string id_;
  const Json capabilities_;
  std::atomic<bool> quit_{false};

  std::mutex pool_mutex_;  // guards idle_ only; never held while a command runs
  // Kept connections by the time-out they were made with (a connection's time-outs are fixed).
  std::map<CommandTimeout, std::vector<std::unique_ptr<httpclient::HttpSession>>> idle_;
};

// Sends one command to the driver and unwraps the answer; a W3C error object becomes
// WebDriverError with its code and message, a failed exchange one without a code.
Json driver_command(httpclient::HttpSession& http, const std::string& method, const std::string& url,
                    const std::optional<Json>& body);

// Options for talking to a driver: quick connect (it is local), long reads (opening a browser
// or loading a page takes long; the driver's own time-outs bound them).
// `timeout` replaces the long read limit with a limit on the whole command.
httpclient::SessionOptions driver_http_options(CommandTimeout timeout = std::nullopt);

}  // namespace kiosdeck::webdriver
