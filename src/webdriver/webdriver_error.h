#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace kiosdeck::webdriver {

// W3C error codes that callers tell apart.
namespace error_code {
inline constexpr std::string_view INVALID_ARGUMENT = "invalid argument";
inline constexpr std::string_view SESSION_NOT_CREATED = "session not created";
inline constexpr std::string_view NO_SUCH_ELEMENT = "no such element";
inline constexpr std::string_view NO_SUCH_WINDOW = "no such window";
inline constexpr std::string_view INVALID_SESSION_ID = "invalid session id";
inline constexpr std::string_view STALE_ELEMENT = "stale element reference";
inline constexpr std::string_view TIMEOUT = "timeout";
}  // namespace error_code

// A failure reported by the driver ("session not created", "no such element", ...) or of
// talking to it. `error()` is the W3C error code, empty for transport failures (the driver did not
// answer, or could not be started); `message()` is the driver's own message text.
class WebDriverError : public std::runtime_error {
 public:
  WebDriverError(std::string error, std::string message)
      : std::runtime_error(error.empty() ? message : "Message: " + error + ": " + message),
        error_(std::move(error)), message_(std::move(message)) {}
  const std::string& error() const { return error_; }
  const std::string& message() const { return message_; }
  bool is(std::string_view code) const { return error_ == code; }

 private:
  std::string error_;
  std::string message_;
};

}  // namespace kiosdeck::webdriver
