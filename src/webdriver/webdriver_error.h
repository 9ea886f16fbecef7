#pragma once
#include <stdexcept>
#include <string>

namespace kiosdeck::webdriver {

// A failure reported by the driver ("session not created", "no such element", ...) or of
// talking to it. `error()` is the W3C error code, empty for transport failures.
class WebDriverError : public std::runtime_error {
 public:
  WebDriverError(std::string error, const std::string& message)
      : std::runtime_error(error.empty() ? message : "Message: " + error + ": " + message), error_(std::move(error)) {}
  const std::string& error() const { return error_; }

 private:
  std::string error_;
};

}  // namespace kiosdeck::webdriver
