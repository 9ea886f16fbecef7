/*
 * Turns a log record into text: a tab-separated head of local time with milliseconds, logger name,
 * level name and message, then, when error details are given, a second line holding them either as
 * they are or enciphered behind "EXCI::". format builds the head, appends formatException's result
 * and ends the record with one newline.
 */
#include "prettylog/formatter.h"

#include <ctime>

#include <fmt/format.h>

#include "encryption/cipher.h"

namespace kiosdeck::prettylog {

std::string_view level_name(Level level) {
  switch (level) {
    case Level::DEBUG: return "DEBUG";
    case Level::INFO: return "INFO";
    case Level::WARNING: return "WARNING";
    case Level::ERROR: return "ERROR";
    case Level::CRITICAL: return "CRITICAL";
    // NOTSET breaks to the shared return, so any value outside the listed cases also reads
    // "NOTSET".
    case Level::NOTSET: break;
  }
  return "NOTSET";
}

std::string format_log_time(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::time_point_cast<std::chrono::seconds>(when);
  // The sub-second remainder: a time of 12:00:05.042 gives seconds 12:00:05 and millis 42, printed
  // as ",042".
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when - seconds).count();
  const std::time_t t = std::chrono::system_clock::to_time_t(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return fmt::format("{},{:03d}", text, millis);
}

std::string format_record_head(std::chrono::system_clock::time_point when, std::string_view logger, Level level,
                               std::string_view message) {
  return fmt::format("{}\t{}\t{}\t{}", format_log_time(when), logger, level_name(level), message);
}

// Trailing newlines are cut first, so "a\nb\n\n" becomes "a\nb" and the record ends with the
// single newline format adds.
std::string LoggingFormatter::formatException(std::string_view exc_text) const {
  while (!exc_text.empty() && exc_text.back() == '\n') exc_text.remove_suffix(1);
  if (!encrypt_exc_) return std::string(exc_text);
  return "EXCI::" + encryption::encrypt(exc_text, std::string_view(passphrase_));
}

std::string LoggingFormatter::format(std::chrono::system_clock::time_point when, std::string_view logger,
                                     Level level, std::string_view message,
                                     std::optional<std::string_view> exc_text) const {
  std::string line = format_record_head(when, logger, level, message);
  if (exc_text) {
    line += '\n';
    line += formatException(*exc_text);
  }
  line += '\n';
  return line;
}

}  // namespace kiosdeck::prettylog
