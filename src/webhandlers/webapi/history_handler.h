#pragma once
#include <string_view>

#include "history/epoch_clock.h"
#include "httpserver/response.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET /api/history/<id or "dashboard">[/export]?days=N: a profile's status points or the whole
// business per period, as JSON or as a CSV download.
class HistoryHandler : public BaseHandler {
 public:
  explicit HistoryHandler(history::EpochClock clock = history::system_epoch_seconds) : clock_(std::move(clock)) {
    set_methods({{"GET", entry(&HistoryHandler::get)}});
  }

  // The answer for one request: `subject` is "dashboard" or the profile key, `days` the query
  // argument if given.
  static httpserver::Response answer(std::string_view subject, bool as_csv, const std::optional<std::string>& days,
                                     std::int64_t now);

 private:
  void get(const ExchangePtr& exchange);

  history::EpochClock clock_;
};

}  // namespace kiosdeck::webhandlers
