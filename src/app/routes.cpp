#include "app/routes.h"

#include "database/stack_profile_update.h"
#include "history/history_recorder.h"

#include "webhandlers/webapi/auto_login_handler.h"
#include "webhandlers/webapi/bot_handler.h"
#include "webhandlers/webapi/dashboard_handler.h"
#include "webhandlers/webapi/history_handler.h"
#include "webhandlers/webapi/profile_command_handler.h"
#include "webhandlers/webapi/profiles_handler.h"
#include "webhandlers/webapi/proxies_handler.h"
#include "webhandlers/webapi/setting_chrome_handler.h"
#include "webhandlers/webapi/settings_handler.h"
#include "webhandlers/webapi/system_handler.h"
#include "webhandlers/webpages/main_handler.h"
#include "webhandlers/webpages/my_static_file_handler.h"
#include "webhandlers/websocket/ws_handler.h"

namespace kiosdeck::app {

std::vector<httpserver::Route> make_routes(const std::filesystem::path& html_folder) {
  std::vector<httpserver::Route> routes;
  routes.push_back({"/api/profiles/?([0-9,]*)", std::make_shared<webhandlers::ProfilesHandler>()});
  routes.push_back({"/api/proxies/?([0-9]*)(/test)?", std::make_shared<webhandlers::ProxiesHandler>()});
  routes.push_back({"/api/profile/([0-9]*)/([a-zA-Z0-9_-]*)", std::make_shared<webhandlers::ProfileCommandHandler>()});
  routes.push_back({"/api/dashboard", std::make_shared<webhandlers::DashboardHandler>()});
  // Every profile-update flush from here on also keeps the status history.
  database::StackProfileUpdate::set_flush_observer(std::make_shared<history::HistoryRecorder>());
  routes.push_back({"/api/history/(dashboard|[0-9]+)(/export)?", std::make_shared<webhandlers::HistoryHandler>()});
  routes.push_back({"/api/bot/(start|stop|status)", std::make_shared<webhandlers::BotHandler>()});
  routes.push_back({"/api/auto_login/([0-9,]+|all|unlogin)", std::make_shared<webhandlers::AutoLoginHandler>()});
  // The workbook upload of the spreadsheet import arrives here.
  routes.push_back({"/api/system/([a-zA-Z0-9_-]*)", std::make_shared<webhandlers::SystemHandler>(),
                    httpserver::UPLOAD_BODY_LIMIT});
  routes.push_back({"/api/settings", std::make_shared<webhandlers::SettingsHandler>()});
  routes.push_back({"/api/setting_chromedriver", std::make_shared<webhandlers::SettingChromeHandler>()});
  routes.push_back({"/ws", webhandlers::WSHandler::route()});
  routes.push_back({"/", std::make_shared<webhandlers::MainHandler>(html_folder)});
  routes.push_back({"/(.*)", std::make_shared<webhandlers::MyStaticFileHandler>(html_folder, "index.html")});
  return routes;
}

httpserver::ServerOptions make_server_options() {
  httpserver::ServerOptions options;
  options.server_name = webhandlers::BaseHandler::SERVER_NAME;
  return options;
}

}  // namespace kiosdeck::app
