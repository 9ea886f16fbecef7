#include "services/services.h"

namespace kiosdeck::services {

Services make_services(JobRunner run_job, std::ostream& console) {
  Services built;
  built.proxies = std::make_shared<const ProxyService>();
  built.profiles = std::make_shared<const ProfileService>(built.proxies);
  built.window = std::make_shared<const WindowService>();
  built.auto_login = std::make_shared<const AutoLoginService>(std::move(run_job));
  built.settings = std::make_shared<const SettingsService>();
  built.driver = std::make_shared<const DriverMaintenance>(console);
  built.bot = std::make_shared<const BotService>();
  built.history = std::make_shared<const HistoryService>();
  return built;
}

}  // namespace kiosdeck::services
