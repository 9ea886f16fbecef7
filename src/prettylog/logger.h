#pragma once
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "prettylog/level.h"

namespace kiosdeck::prettylog {

// "<type>: <description>", the error details written under a record.
std::string describe_exception(const std::exception& error);

// Names of the platform components whose loggers are held at fixed levels.
inline constexpr std::string_view WEBDRIVER_LOGGER = "webdriver.remote_connection";
inline constexpr std::string_view HTTPCLIENT_LOGGER = "httpclient.connectionpool";
inline constexpr std::string_view ACCESS_LOGGER = "httpserver.access";

// A named logger. Loggers live for the whole run in the registry, so references stay valid.
// Records below the effective level are dropped before they are formatted.
class Logger {
 public:
  explicit Logger(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  bool enabled_for(Level level) const;

  // exc_text: the error's details, written on the line after the message.
  void log(Level level, std::string_view message, std::optional<std::string_view> exc_text = std::nullopt) const;

  template <class... A> void debug(fmt::format_string<A...> f, A&&... a) const { emit(Level::DEBUG, f, std::forward<A>(a)...); }
  template <class... A> void info(fmt::format_string<A...> f, A&&... a) const { emit(Level::INFO, f, std::forward<A>(a)...); }
  template <class... A> void warning(fmt::format_string<A...> f, A&&... a) const { emit(Level::WARNING, f, std::forward<A>(a)...); }
  template <class... A> void error(fmt::format_string<A...> f, A&&... a) const { emit(Level::ERROR, f, std::forward<A>(a)...); }
  template <class... A> void critical(fmt::format_string<A...> f, A&&... a) const { emit(Level::CRITICAL, f, std::forward<A>(a)...); }

  // An ERROR record carrying the details of `error` (its type and description).
  template <class... A>
  void exception(const std::exception& error, fmt::format_string<A...> f, A&&... a) const {
    if (enabled_for(Level::ERROR)) log(Level::ERROR, fmt::format(f, std::forward<A>(a)...), describe_exception(error));
  }

 private:
  template <class... A>
  void emit(Level level, fmt::format_string<A...> f, A&&... a) const {
    if (enabled_for(level)) log(level, fmt::format(f, std::forward<A>(a)...));
  }

  std::string name_;
};

// The logger of that name, created on first use ("root" is the top logger).
const Logger& get_logger(std::string_view name);
inline const Logger& root() { return get_logger("root"); }

}  // namespace kiosdeck::prettylog
