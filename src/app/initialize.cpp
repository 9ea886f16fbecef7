#include <filesystem>

#include "app/kiosdeck_app.h"
#include "configs/constants.h"
#include "database/database_path.h"
#include "database/profile_model.h"
#include "database/setting_model.h"
#include "pcookies/session_removal.h"
#include "prettylog/logger.h"
#include "process/main_process.h"
#include "webdriver/driver_archive.h"
#include "webhandlers/websocket/ws_broadcaster.h"

namespace kiosdeck::app {
namespace {

void create_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder))
    throw StartupError("Cannot create the folder " + folder.string() + ": " + (ec ? ec.message() : "not a folder"));
}

}  // namespace

void KiosDeckApp::app_initialize() {
  const auto& log = prettylog::root();
  const auto& c = configs::constants();
  const std::string rule(27, '-');
  const std::string mode = configs::APP_ENV == configs::AppEnvMode::development
                               ? "(" + std::string(configs::app_env_text(configs::APP_ENV)) + ")"
                               : "";
  log.info("");
  log.info("{}", rule);
  log.info("KiosDeck {} {} Started", configs::APP_VERSION, mode);
  log.info("{}", rule);

  log.debug("Initializing WSBroadcaster");
  webhandlers::WSBroadcaster::initialize(*server_);

  create_folder(c.APP_DATA_PATH);
  create_folder(c.TEMP_PATH);
  create_folder(c.SESSIONS_PATH);
  // No session is being saved yet: what a save left half done before a crash is of no use.
  if (const auto swept = pcookies::sweep_stale_temp_files(c.SESSIONS_PATH); swept > 0)
    log.info("Removed {} unfinished session file(s) left by an earlier run", swept);

  database::set_database_path(c.APP_DATABASE);
  try {
    if (!database::SettingModel::is_table_exists()) database::SettingModel::install();
    if (!database::ProfileModel::is_table_exists())
      database::ProfileModel::install();
    else
      database::ProfileModel::install_indexes();
    if (database::SettingModel::get_setting(database::BOT_MULTIPLE_PROCESS).is_null())
      database::SettingModel::update_setting(database::BOT_MULTIPLE_PROCESS, database::DEFAULT_BOT_MULTIPLE_PROCESS);
    if (database::SettingModel::get_setting(database::NOTIFICATION_ENABLE).is_null())
      database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, database::DEFAULT_NOTIFICATION_ENABLE);
    if (database::SettingModel::get_setting(database::BROWSER_ISOLATION).is_null())
      database::SettingModel::update_setting(database::BROWSER_ISOLATION, database::DEFAULT_BROWSER_ISOLATION);
  } catch (const std::exception& e) {
    throw StartupError("Cannot prepare the database " + c.APP_DATABASE.string() + ": " + e.what());
  }

  // A driver update that could not be installed while the previous run used the driver, or that a
  // killed run left half done.
  webdriver::finish_pending_update(c.DRIVER_ARCHIVE_PATH, c.DRIVER_ARCHIVE_PATH.parent_path());

  try {
    database::ProfileModel::set_profile_active(-1);
  } catch (const std::exception& e) {
    throw StartupError("Cannot prepare the database " + c.APP_DATABASE.string() + ": " + e.what());
  }

  // The capture's browser and disk work runs on a thread of its own; the loop only hands ticks over.
  server_->add_periodic_timer(std::chrono::milliseconds(1000), [] { process::MainProcess::request_capture_tick(); });
}

}  // namespace kiosdeck::app
