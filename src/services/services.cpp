/*
 * Builds each service once, in the order they depend on each other, and returns them together.
 */
#include "services/services.h"

namespace kiosdeck::services {

Services make_services(JobRunner run_job, std::shared_ptr<const monitor::ProfileRefresher> refresher,
                       std::ostream& console) {
  Services built;
  // Proxies come first because ProfileService keeps them for confirm_import's announcements; the
  // refresher is shared by the profiles, auto-login and bot, and is only moved into the last of
  // them.
  built.proxies = std::make_shared<const ProxyService>();
  built.profiles = std::make_shared<const ProfileService>(built.proxies, refresher);
  built.window = std::make_shared<const WindowService>();
  built.auto_login = std::make_shared<const AutoLoginService>(std::move(run_job), refresher);
  built.settings = std::make_shared<const SettingsService>();
  built.driver = std::make_shared<const DriverMaintenance>(console);
  built.bot = std::make_shared<const BotService>(std::move(refresher));
  built.history = std::make_shared<const HistoryService>();
  return built;
}

}  // namespace kiosdeck::services
