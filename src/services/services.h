#pragma once
#include <memory>
#include <ostream>

#include "monitor/profile_refresher.h"
#include "services/auto_login_service.h"
#include "services/bot_service.h"
#include "services/driver_maintenance.h"
#include "services/history_service.h"
#include "services/profile_service.h"
#include "services/proxy_service.h"
#include "services/settings_service.h"
#include "services/window_service.h"

namespace kiosdeck::services {

// Every domain service, built once (by app/ at start-up; by a test for what it checks) and handed
// to the handlers through the route table. The services are immutable once built and safe to share
// between threads.
struct Services {
  std::shared_ptr<const ProxyService> proxies;
  std::shared_ptr<const ProfileService> profiles;
  std::shared_ptr<const WindowService> window;
  std::shared_ptr<const AutoLoginService> auto_login;
  std::shared_ptr<const SettingsService> settings;
  std::shared_ptr<const DriverMaintenance> driver;
  std::shared_ptr<const BotService> bot;
  std::shared_ptr<const HistoryService> history;
};

// The services in the order they depend on each other: proxies before the profiles (an import
// announces the proxies it stores). `run_job`: where the auto-login job runs; `refresher`: what the
// check on request, the auto-login job and the bot refresh profiles and save the update queue
// through; `console`: where the driver update prints its steps.
Services make_services(JobRunner run_job, std::shared_ptr<const monitor::ProfileRefresher> refresher,
                       std::ostream& console);

}  // namespace kiosdeck::services
