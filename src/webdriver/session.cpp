#include "webdriver/session.h"

#include "prettylog/logger.h"
#include "webdriver/webdriver_error.h"

namespace kiosdeck::webdriver {
namespace {

httpclient::SessionOptions driver_http_options() {
  httpclient::SessionOptions options;
  options.connect_timeout = std::chrono::seconds(5);
  // Opening a browser or loading a page can take long; the driver's own time-outs apply.
  options.read_timeout = std::chrono::seconds(120);
  return options;
}

}  // namespace

nlohmann::json driver_command(httpclient::HttpSession& http, const std::string& method, const std::string& url,
                              const std::optional<nlohmann::json>& body) {
  const auto& log = prettylog::get_logger(prettylog::WEBDRIVER_LOGGER);
  log.debug("{} {} {}", method, url, body ? body->dump() : "");
  httpclient::Response response;
  try {
    httpclient::Headers headers{{"Content-Type", "application/json;charset=UTF-8"}};
    response = http.request(method, url, headers, body ? std::optional<std::string>(body->dump()) : std::nullopt);
  } catch (const httpclient::TransportError& e) {
    throw WebDriverError("", e.what());
  }
  nlohmann::json answer = nlohmann::json::parse(response.body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object())
    throw WebDriverError("", "driver answered " + std::to_string(response.status) + " without JSON");
  nlohmann::json value = answer.contains("value") ? answer["value"] : nlohmann::json();
  if (response.status >= 400 || (value.is_object() && value.contains("error"))) {
    std::string error = value.is_object() && value.contains("error") && value["error"].is_string() ? value["error"].get<std::string>() : "unknown error";
    std::string message = value.is_object() && value.contains("message") && value["message"].is_string() ? value["message"].get<std::string>() : "";
    throw WebDriverError(error, message);
  }
  return value;
}

Session::Session(std::string driver_url, std::string id, nlohmann::json capabilities)
    : driver_url_(std::move(driver_url)), id_(std::move(id)), capabilities_(std::move(capabilities)),
      http_(std::make_unique<httpclient::HttpSession>(driver_http_options())) {}

Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&& other) noexcept {
  if (this != &other) {
    quit();
    driver_url_ = std::move(other.driver_url_);
    id_ = std::exchange(other.id_, "");
    capabilities_ = std::move(other.capabilities_);
    http_ = std::move(other.http_);
  }
  return *this;
}

Session::~Session() { quit(); }

Session Session::create(const std::string& driver_url, const nlohmann::json& capabilities) {
  httpclient::HttpSession http(driver_http_options());
  nlohmann::json body = {{"capabilities", {{"alwaysMatch", capabilities}, {"firstMatch", nlohmann::json::array({nlohmann::json::object()})}}}};
  nlohmann::json value = driver_command(http, "POST", driver_url + "/session", body);
  if (!value.is_object() || !value.contains("sessionId") || !value["sessionId"].is_string())
    throw WebDriverError("session not created", "driver answered without a session id");
  return Session(driver_url, value["sessionId"].get<std::string>(),
                 value.contains("capabilities") ? value["capabilities"] : nlohmann::json::object());
}

nlohmann::json Session::command(const std::string& method, const std::string& path,
                                const std::optional<nlohmann::json>& body) {
  if (id_.empty()) throw WebDriverError("invalid session id", "session was quit");
  return driver_command(*http_, method, driver_url_ + "/session/" + id_ + path, body);
}

void Session::quit() {
  if (id_.empty() || !http_) return;
  const std::string id = std::exchange(id_, "");
  try {
    driver_command(*http_, "DELETE", driver_url_ + "/session/" + id, std::nullopt);
  } catch (const std::exception&) {
    // The browser may already be gone; nothing else to undo.
  }
}

}  // namespace kiosdeck::webdriver
