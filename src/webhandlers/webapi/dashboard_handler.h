#pragma once
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET /api/dashboard: the dashboard totals, bare (no "success").
class DashboardHandler : public BaseHandler {
 public:
  DashboardHandler() { _available_request_methods = {"GET"}; }

 protected:
  void get(const ExchangePtr& exchange) override;
};

}  // namespace kiosdeck::webhandlers
