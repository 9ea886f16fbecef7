#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "prettylog/level.h"

namespace kiosdeck::prettylog {

// Formats records as "time<TAB>logger<TAB>LEVEL<TAB>message" with the error details on the next line,
// enciphered as "EXCI::<base64>" when encrypt_exc is set.
class LoggingFormatter {
 public:
  LoggingFormatter(bool encrypt_exc, std::string passphrase_bytes)
      : encrypt_exc_(encrypt_exc), passphrase_(std::move(passphrase_bytes)) {}

  // Throws when the exception text cannot be enciphered (a character above U+00FF).
  std::string format(std::chrono::system_clock::time_point when, std::string_view logger, Level level,
                     std::string_view message, std::optional<std::string_view> exc_text) const;
  std::string formatException(std::string_view exc_text) const;

 private:
  bool encrypt_exc_;
  std::string passphrase_;
};

std::string format_log_time(std::chrono::system_clock::time_point when);

// "time<TAB>logger<TAB>LEVEL<TAB>message", without a line end: the first line of every record. Needs
// no pass phrase, so any thread can compose it before it takes the log's lock.
std::string format_record_head(std::chrono::system_clock::time_point when, std::string_view logger, Level level,
                               std::string_view message);

}  // namespace kiosdeck::prettylog
