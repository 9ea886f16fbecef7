#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "history/epoch_clock.h"
#include "httpserver/response.h"
#include "services/services.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET /api/history/<id or "dashboard">[/export]?days=N (services::HistoryService): a profile's
// status points or the whole business per period, as JSON or as a CSV download.
class HistoryHandler : public BaseHandler {
 public:
  explicit HistoryHandler(const services::Services& services, history::EpochClock clock = history::system_epoch_seconds);

  // The answer for one request: `subject` is "dashboard" or the profile key, `days` the query
  // argument if given.
  static httpserver::Response answer(const services::HistoryService& history, std::string_view subject, bool as_csv,
                                     const std::optional<std::string>& days, std::int64_t now);

 private:
  void get(const ExchangePtr& exchange);

  std::shared_ptr<const services::HistoryService> history_;
  history::EpochClock clock_;
};

}  // namespace kiosdeck::webhandlers
