#include "app/service_assembly.h"

#include <iostream>
#include <memory>

#include "database/stack_profile_update.h"
#include "history/history_recorder.h"
#include "monitor/profile_refresher.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::app {

services::Services build_services() {
  // Every profile-update flush from here on also keeps the status history.
  database::StackProfileUpdate::set_flush_observer(std::make_shared<history::HistoryRecorder>());
  // The job waits on the browser for minutes: a request worker, never the loop.
  auto run_job = [](std::function<void()> job) { webhandlers::BaseHandler::executor().submit(std::move(job)); };
  // The one refresher: the check on request, the auto-login job and the bot refresh and save
  // through it, so no service flushes the update queue on its own.
  return services::make_services(run_job, std::make_shared<const monitor::ProfileRefresher>(), std::cout);
}

}  // namespace kiosdeck::app
