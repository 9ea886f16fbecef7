#include "process/process_table.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "configs/constants.h"
#include "platform/browser_profile_lock.h"
#include "prettylog/logger.h"
#include "webdriver/driver_service.h"
#include "webdriver/webdriver_error.h"

namespace kiosdeck::process {
namespace {

// The table of open browsers and the one driver service of the program.
struct ProcessTable {
  // Guards every member. Held from a lookup to the entry of a new browser, so it is held while a
  // browser opens (seconds); taken before no other lock of this program, and no lock is held by a
  // caller while taking it, except a ProcessItem's session (which has no shared lock).
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<ProcessItem>> all_process;
  std::optional<webdriver::DriverService> service;
  int web_port = 9915;
};

ProcessTable& table() {
  static ProcessTable instance;
  return instance;
}

// get_process within a hold of the table's mutex.
std::shared_ptr<ProcessItem> lookup(ProcessTable& t, const std::string& process_id) {
  const auto it = t.all_process.find(process_id);
  if (it == t.all_process.end()) return nullptr;
  auto item = it->second;
  if (item->is_valid_process()) return item;
  item->driver().quit();
  t.all_process.erase(it);
  return nullptr;
}

std::vector<std::string> extra_arguments() {
  std::vector<std::string> args;
  if (const char* text = std::getenv(EXTRA_ARGS_VARIABLE)) {
    std::istringstream words(text);
    for (std::string word; words >> word;) args.push_back(word);
  }
  return args;
}

bool names_other_browser_version(const std::string& message) {
  return message.find("only supports") != std::string::npos ||
         message.find("Current browser version is") != std::string::npos;
}

}  // namespace

void set_web_interface_port(int port) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.web_port = port;
}

webdriver::ChromeOptions browser_options(const std::filesystem::path& profile_folder, int web_port) {
  webdriver::ChromeOptions options;
  options.binary = configs::constants().CHROME_BINARY;
  nlohmann::ordered_json prefs = nlohmann::ordered_json::object();
  prefs["profile.managed_default_content_settings.notifications"] = 2;
  prefs["profile.password_manager_enabled"] = false;
  prefs["credentials_enable_service"] = false;
  options.extra_options["prefs"] = prefs;
  // The window is the seller's everyday browser, so it keeps Chrome's sandbox; chrome_capabilities
  // adds --no-sandbox only where Chrome refuses to start without it (as root).
  options.arguments = {"force-fieldtrials=AutomaticTabDiscarding/Disabled",
                       "disable-infobars",
                       "--disable-extensions",
                       "--disable-gpu",
                       "--disable-dev-shm-usage",
                       "homepage=http://localhost:" + std::to_string(web_port) + "/",
                       "user-data-dir=" + profile_folder.string()};
  for (auto& arg : extra_arguments()) options.arguments.push_back(std::move(arg));
  options.use_automation_extension = false;
  options.exclude_switches = {"enable-automation", "enable-logging"};
  return options;
}

std::string open_failure_message(const webdriver::WebDriverError& error, const std::filesystem::path& profile_folder) {
  if (error.is(webdriver::error_code::INVALID_ARGUMENT) && error.message() == PROFILE_IN_USE_DRIVER_TEXT)
    return PROFILE_IN_USE_MESSAGE;
  const bool not_created = error.is(webdriver::error_code::SESSION_NOT_CREATED);
  if (not_created && names_other_browser_version(error.message())) return DRIVER_VERSION_MESSAGE;
  // Newer drivers report a folder in use only as "Chrome instance exited": ask the folder itself.
  if (!error.error().empty() && platform::browser_profile_in_use(profile_folder)) return PROFILE_IN_USE_MESSAGE;
  if (not_created) return DRIVER_VERSION_MESSAGE;
  return DRIVER_ERROR_MESSAGE;
}

std::shared_ptr<ProcessItem> get_process(const std::string& process_id) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  return lookup(t, process_id);
}

std::shared_ptr<ProcessItem> create_process(const std::string& process_id) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  if (auto open = lookup(t, process_id)) return open;
  const auto profile_folder = configs::constants().CHROME_PROFILES_DIR / process_id;
  try {
    if (!t.service || !t.service->running()) {
      t.service.reset();
      t.service.emplace(webdriver::DriverService::start(configs::constants().CHROMEDRIVER_PATH));
    }
    auto capabilities = webdriver::chrome_capabilities(browser_options(profile_folder, t.web_port));
    auto session = webdriver::Session::create(t.service->url(), capabilities);
    auto item = std::make_shared<ProcessItem>(process_id, std::move(session));
    t.all_process[process_id] = item;
    return item;
  } catch (const webdriver::WebDriverError& e) {
    prettylog::root().debug("Open browser {}: {}", process_id, e.what());
    throw CustomException(open_failure_message(e, profile_folder));
  } catch (const std::exception& e) {
    prettylog::root().debug("Open browser {}: {}", process_id, e.what());
    throw CustomException(OPEN_BROWSER_MESSAGE);
  }
}

bool stop_service() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  if (!t.service) return false;
  try {
    t.service->stop();
    t.service.reset();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool stop_service_if_unused() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  std::vector<std::string> ids;
  for (const auto& entry : t.all_process) ids.push_back(entry.first);
  for (const auto& id : ids) lookup(t, id);  // forgets the browsers that no longer answer
  if (!t.all_process.empty()) return false;
  if (t.service) {
    t.service->stop();
    t.service.reset();
  }
  return true;
}

void forget_process(const ProcessItem& item) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const auto it = t.all_process.find(item.process_id());
  if (it != t.all_process.end() && it->second.get() == &item) t.all_process.erase(it);
}

}  // namespace kiosdeck::process
