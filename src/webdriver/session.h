#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "httpclient/http_session.h"

namespace kiosdeck::webdriver {

// A W3C WebDriver session on a running driver: a thin JSON-over-HTTP layer.
// The session is deleted (the browser quits) when the object is destroyed.
class Session {
 public:
  // POST /session with {"capabilities": {"alwaysMatch": capabilities}}. Throws WebDriverError.
  static Session create(const std::string& driver_url, const nlohmann::json& capabilities);
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();

  const std::string& id() const { return id_; }
  const nlohmann::json& capabilities() const { return capabilities_; }

  // A command relative to the session ("/url", "/cookie", ...). Returns the answer's "value".
  nlohmann::json command(const std::string& method, const std::string& path,
                         const std::optional<nlohmann::json>& body = std::nullopt);
  void quit();

 private:
  Session(std::string driver_url, std::string id, nlohmann::json capabilities);
  std::string driver_url_;
  std::string id_;
  nlohmann::json capabilities_;
  std::unique_ptr<httpclient::HttpSession> http_;
};

// Sends one command to the driver and unwraps the answer (the W3C error object becomes WebDriverError).
nlohmann::json driver_command(httpclient::HttpSession& http, const std::string& method, const std::string& url,
                              const std::optional<nlohmann::json>& body);

}  // namespace kiosdeck::webdriver
