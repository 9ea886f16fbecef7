/*
 * Builds the route table and server options that the application is constructed with. Each route
 * pairs a regex pattern with a handler, and the API handlers share the program's services. Only
 * the system route gets UPLOAD_BODY_LIMIT, for workbook uploads. The catch-all static route comes
 * last, behind every more specific pattern.
 */
#include "app/routes.h"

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

std::vector<httpserver::Route> make_routes(const std::filesystem::path& html_folder, const services::Services& services) {
  std::vector<httpserver::Route> routes;
  // Captures an optional comma-separated id list. For example, /api/profiles/3,7 gives "3,7", and
  // /api/profiles gives an empty capture.
  routes.push_back({"/api/profiles/?([0-9,]*)", std::make_shared<webhandlers::ProfilesHandler>(services)});
  // Captures an optional id and an optional "/test". For example, /api/proxies/12/test gives "12"
  // and "/test".
  routes.push_back({"/api/proxies/?([0-9]*)(/test)?", std::make_shared<webhandlers::ProxiesHandler>(services)});
  routes.push_back({"/api/profile/([0-9]*)/([a-zA-Z0-9_-]*)", std::make_shared<webhandlers::ProfileCommandHandler>(services)});
  routes.push_back({"/api/dashboard", std::make_shared<webhandlers::DashboardHandler>()});
  // The first capture is either the word "dashboard" or a number, and the second is an optional
  // "/export".
  routes.push_back({"/api/history/(dashboard|[0-9]+)(/export)?", std::make_shared<webhandlers::HistoryHandler>(services)});
  routes.push_back({"/api/bot/(start|stop|status)", std::make_shared<webhandlers::BotHandler>(services)});
  routes.push_back({"/api/auto_login/stop", std::make_shared<webhandlers::AutoLoginStopHandler>(services)});
  // Takes a comma-separated id list or one of the words "all" and "unlogin". "stop" does not match
  // here and goes to the route above.
  routes.push_back({"/api/auto_login/([0-9,]+|all|unlogin)", std::make_shared<webhandlers::AutoLoginHandler>(services)});
  // The workbook upload of the spreadsheet import arrives here.
  routes.push_back({"/api/system/([a-zA-Z0-9_-]*)", std::make_shared<webhandlers::SystemHandler>(services),
                    httpserver::UPLOAD_BODY_LIMIT});
  routes.push_back({"/api/settings", std::make_shared<webhandlers::SettingsHandler>(services)});
  routes.push_back({"/api/setting_chromedriver", std::make_shared<webhandlers::SettingChromeHandler>(services)});
  routes.push_back({"/ws", webhandlers::WSHandler::route()});
  routes.push_back({"/", std::make_shared<webhandlers::MainHandler>(html_folder)});
  // Any path no earlier route takes goes to the static file handler over html_folder, which is
  // also given "index.html".
  routes.push_back({"/(.*)", std::make_shared<webhandlers::MyStaticFileHandler>(html_folder, "index.html")});
  return routes;
}

httpserver::ServerOptions make_server_options() {
  httpserver::ServerOptions options;
  // Only server_name is set, and the other options keep the defaults of ServerOptions.
  options.server_name = webhandlers::BaseHandler::SERVER_NAME;
  return options;
}

}  // namespace kiosdeck::app
