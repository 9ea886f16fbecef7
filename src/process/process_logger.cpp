/*
 * Backs a browser's live log. Each record gets its type's name from TYPE_NAMES and a UTC time from
 * utc_timestamp. log then hands it to a copy of the handler list taken under the mutex, so
 * handlers run without the lock. The handler-list methods change that list under the same mutex.
 */
#include "process/process_logger.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <stdexcept>

#include <fmt/format.h>

namespace kiosdeck::process {
namespace {

constexpr std::array<std::pair<ProcessLoggerType, std::string_view>, 6> TYPE_NAMES = {{
    {ProcessLoggerType::INFO, "INFO"},
    {ProcessLoggerType::WARNING, "WARNING"},
    {ProcessLoggerType::FAILED, "FAILED"},
    {ProcessLoggerType::SUCCESS, "SUCCESS"},
    {ProcessLoggerType::RESULT_SUCCESS, "RESULT_SUCCESS"},
    {ProcessLoggerType::RESULT_FAILED, "RESULT_FAILED"},
}};

}  // namespace

std::string_view type_name(ProcessLoggerType type) {
  for (const auto& [t, name] : TYPE_NAMES)
    if (t == type) return name;
  // A value outside the table, such as a ProcessLoggerType cast from 5, is named INFO.
  return "INFO";
}

std::optional<ProcessLoggerType> type_from_number(int number) {
  // Only listed numbers map back: 101 gives RESULT_SUCCESS, 5 gives nothing.
  for (const auto& [t, name] : TYPE_NAMES)
    if (static_cast<int>(t) == number) return t;
  return std::nullopt;
}

nlohmann::ordered_json ProcessLogRecord::to_json() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["identity"] = identity;
  out["type"] = type;
  out["timestamp"] = timestamp;
  out["message"] = message;
  return out;
}

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  long fraction = static_cast<long>(micros % 1000000);
  // Division truncates toward zero, so times before the epoch borrow a second. One microsecond
  // before it gives 0 and -1, corrected to -1 and 999999: 1969-12-31T23:59:59.999999Z.
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  std::tm utc{};
  // gmtime_r is the POSIX reentrant form, so concurrent callers share no static tm.
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
}

void ProcessLogger::log(std::string_view message, ProcessLoggerType type) {
  std::vector<Handler> handlers;
  {
    std::lock_guard lock(mutex_);
    handlers = handlers_;
  }
  // With no handlers no record is built, so neither the clock nor formatting is touched.
  if (handlers.empty()) return;
  const ProcessLogRecord record{identity_, std::string(type_name(type)),
                                utc_timestamp(std::chrono::system_clock::now()), std::string(message)};
  for (const auto& handler : handlers)
    if (handler && *handler) (*handler)(record);
}

void ProcessLogger::log(std::string_view message, int type_number) {
  const auto type = type_from_number(type_number);
  if (!type) throw std::invalid_argument(fmt::format("{} is not a valid ProcessLoggerType", type_number));
  log(message, *type);
}

void ProcessLogger::set_handler(Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_.assign(1, std::move(handler));
}

void ProcessLogger::copy_handlers_from(const ProcessLogger& other) {
  if (&other == this) return;
  std::vector<Handler> copy;
  {
    std::lock_guard lock(other.mutex_);
    copy = other.handlers_;
  }
  std::lock_guard lock(mutex_);
  handlers_ = std::move(copy);
}

void ProcessLogger::add_handler(Handler handler) {
  std::lock_guard lock(mutex_);
  // Duplicates are found by shared_ptr equality; two handlers wrapping identical functions are
  // both added.
  if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) handlers_.push_back(std::move(handler));
}

void ProcessLogger::remove_handler(const Handler& handler) {
  std::lock_guard lock(mutex_);
  const auto it = std::find(handlers_.begin(), handlers_.end(), handler);
  if (it == handlers_.end()) throw std::invalid_argument("handler is not in the list");
  handlers_.erase(it);
}

void ProcessLogger::remove_handler_index(std::size_t index) {
  std::lock_guard lock(mutex_);
  if (index >= handlers_.size()) throw std::invalid_argument("no handler at that position");
  handlers_.erase(handlers_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::size_t ProcessLogger::handler_count() const {
  std::lock_guard lock(mutex_);
  return handlers_.size();
}

}  // namespace kiosdeck::process
