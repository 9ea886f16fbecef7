/*
 * Serves the dashboard report as bare JSON, composed on the worker pool.
 */
#include "webhandlers/webapi/dashboard_handler.h"

#include "monitor/dashboard_report.h"

namespace kiosdeck::webhandlers {

void DashboardHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const httpserver::Request&) { return json_output(monitor::get_dashboard_report()); });
}

}  // namespace kiosdeck::webhandlers
