#pragma once
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET /api/dashboard: the dashboard totals, bare (no "success").
class DashboardHandler : public BaseHandler {
 public:
  DashboardHandler() { set_methods({{"GET", entry(&DashboardHandler::get)}}); }

 private:
  void get(const ExchangePtr& exchange);
};

}  // namespace kiosdeck::webhandlers
