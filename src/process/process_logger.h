#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kiosdeck::process {

// The kind of a process-log record; the numbers are part of the interface.
enum class ProcessLoggerType {
  INFO = 1,
  WARNING = 2,
  FAILED = 3,
  SUCCESS = 4,
  RESULT_SUCCESS = 101,
  RESULT_FAILED = 102,
};

std::string_view type_name(ProcessLoggerType type);
// Nothing for a number that names no type.
std::optional<ProcessLoggerType> type_from_number(int number);

// One line of a browser's live log, as handed to the handlers.
struct ProcessLogRecord {
  std::string identity;
  std::string type;
  std::string timestamp;  // UTC, %Y-%m-%dT%H:%M:%S.ffffffZ (always six digits)
  std::string message;

  // {"identity", "type", "timestamp", "message"} in this order.
  nlohmann::ordered_json to_json() const;
};

// The UTC time with six digits of microseconds: 2021-09-14T01:30:05.004211Z.
std::string utc_timestamp(std::chrono::system_clock::time_point when);

// A typed live log that belongs to one controlled browser. Records are not kept: each is handed,
// as it is written, to the logger's own handlers, on the writing thread.
class ProcessLogger {
 public:
  using HandlerFunction = std::function<void(const ProcessLogRecord&)>;
  // Handlers are compared by identity (the same shared object), so one can be removed again.
  using Handler = std::shared_ptr<const HandlerFunction>;
  static Handler make_handler(HandlerFunction function) {
    return std::make_shared<const HandlerFunction>(std::move(function));
  }

  explicit ProcessLogger(std::string identity = "") : identity_(std::move(identity)) {}
  ProcessLogger(const ProcessLogger&) = delete;
  ProcessLogger& operator=(const ProcessLogger&) = delete;

  const std::string& identity() const { return identity_; }

  // Hands a record stamped now to each handler in list order (empty entries skipped). A handler's
  // error reaches the caller and the later handlers miss that record.
  void log(std::string_view message, ProcessLoggerType type = ProcessLoggerType::INFO);
  // Throws std::invalid_argument for a number that names no type.
  void log(std::string_view message, int type_number);
  void info(std::string_view message) { log(message, ProcessLoggerType::INFO); }
  void warning(std::string_view message) { log(message, ProcessLoggerType::WARNING); }
  void failed(std::string_view message) { log(message, ProcessLoggerType::FAILED); }
  void success(std::string_view message) { log(message, ProcessLoggerType::SUCCESS); }
  void result_success(std::string_view message) { log(message, ProcessLoggerType::RESULT_SUCCESS); }
  void result_failed(std::string_view message) { log(message, ProcessLoggerType::RESULT_FAILED); }

  void set_handler(Handler handler);  // the list becomes this one handler
  void add_handler(Handler handler);  // appended unless already listed
  // Both throw std::invalid_argument when the handler or position is not in the list.
  void remove_handler(const Handler& handler);
  void remove_handler_index(std::size_t index);
  std::size_t handler_count() const;
  // The list becomes a copy of `other`'s: a window started anew keeps its readers. The two
  // loggers' mutexes are taken one after the other, never together.
  void copy_handlers_from(const ProcessLogger& other);

 private:
  const std::string identity_;
  // Guards handlers_ only: log() copies the list under it and calls the handlers outside, so a
  // handler may itself change the list. Taken after no other lock of this module.
  mutable std::mutex mutex_;
  std::vector<Handler> handlers_;
};

}  // namespace kiosdeck::process
