#include "process/process_table.h"

#include <chrono>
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
//
// Locks, in the order they may be taken; none is held across a browser command, only the
// opener is held while a browser opens:
//   1. the opener of a process id: serialises the opening of that id's browser, so two concurrent
//      create_process calls for one id open one browser on its folder and both get it. Held across
//      the validity check and New Session (seconds) by create_process only; nobody waits for it but
//      another create_process of the same id.
//   2. service_start: serialises starting the driver (up to its ready time-out), so that two
//      openers of different ids start one driver. stop_service does not take it.
//   3. mutex: guards the members below it; held only to read or change them (and to ask the
//      kernel whether the driver still runs), never across a browser command or a driver start
//      or stop. Taken under 1 and 2, never the other way round.
struct ProcessTable {
  std::mutex service_start;
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<ProcessItem>> all_process;
  std::map<std::string, std::shared_ptr<std::mutex>> openers;  // one per id ever opened; never removed
  std::optional<webdriver::DriverService> service;
  int opening = 0;  // create_process calls between their driver check and their entry
  int web_port = 9915;
};

ProcessTable& table() {
  static ProcessTable instance;
  return instance;
}

std::shared_ptr<std::mutex> opener_of(ProcessTable& t, const std::string& process_id) {
  std::lock_guard lock(t.mutex);
  auto& opener = t.openers[process_id];
  if (!opener) opener = std::make_shared<std::mutex>();
  return opener;
}

// The running driver's URL, starting the driver when none runs. Throws WebDriverError.
std::string running_service_url(ProcessTable& t) {
  std::lock_guard start(t.service_start);
  std::optional<webdriver::DriverService> ended;
  {
    std::lock_guard lock(t.mutex);
    if (t.service && t.service->running()) return t.service->url();
    ended = std::move(t.service);
    t.service.reset();
  }
  ended.reset();  // a driver that died: its group (a browser it left) is ended outside the lock
  auto fresh = webdriver::DriverService::start(configs::constants().CHROMEDRIVER_PATH);
  std::lock_guard lock(t.mutex);
  t.service = std::move(fresh);
  return t.service->url();
}

// Counts a create_process between its driver check and its entry in the table, so that the driver
// is not stopped as unused under a browser that is opening.
class Opening {
 public:
  explicit Opening(ProcessTable& t) : t_(t) {
    std::lock_guard lock(t_.mutex);
    ++t_.opening;
  }
  ~Opening() {
    std::lock_guard lock(t_.mutex);
    --t_.opening;
  }
  Opening(const Opening&) = delete;
  Opening& operator=(const Opening&) = delete;

 private:
  ProcessTable& t_;
};

// How long stop_service lets the driver and its browsers end by themselves before killing them.
constexpr std::chrono::milliseconds SERVICE_STOP_GRACE{1500};

std::vector<std::string> extra_arguments() {
  std::vector<std::string> args;
  if (const char* text = std::getenv(EXTRA_ARGS_VARIABLE)) {
    std::istringstream words(text);
    for (std::string word; words >> word;) args.push_back(word);
  }
  return args;
}

// The proxy refused the credentials on the browser's first page.
struct ProxyRefused : std::runtime_error {
  ProxyRefused() : std::runtime_error("proxy refused the credentials") {}
};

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

webdriver::ChromeOptions browser_options(const std::filesystem::path& profile_folder, int web_port,
                                         const std::optional<helpers::ProxyAddress>& proxy) {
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
  if (proxy) options.arguments.push_back("--proxy-server=" + chrome_proxy_server(*proxy));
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
  std::shared_ptr<ProcessItem> item;
  {
    std::lock_guard lock(t.mutex);
    const auto it = t.all_process.find(process_id);
    if (it == t.all_process.end()) return nullptr;
    item = it->second;
  }
  // Browser commands on a copy, without the lock: a hung page must not stop the whole table.
  if (item->is_valid_process()) return item;
  {
    std::lock_guard lock(t.mutex);
    const auto it = t.all_process.find(process_id);
    if (it != t.all_process.end() && it->second == item) t.all_process.erase(it);
  }
  item->driver().quit();
  return nullptr;
}

std::shared_ptr<ProcessItem> create_process(const std::string& process_id) {
  return create_process(process_id, BrowserLaunch{configs::constants().CHROME_PROFILES_DIR / process_id, std::nullopt});
}

std::shared_ptr<ProcessItem> create_process(const std::string& process_id, const BrowserLaunch& launch) {
  auto& t = table();
  const auto opener = opener_of(t, process_id);
  std::lock_guard open(*opener);
  if (auto open_item = get_process(process_id)) return open_item;
  const auto& profile_folder = launch.profile_folder;
  const bool answer_challenges = launch.proxy && has_credentials(*launch.proxy);
  if (answer_challenges && is_socks(*launch.proxy)) throw CustomException(SOCKS_PASSWORD_MESSAGE);
  Opening opening(t);
  try {
    const std::string url = running_service_url(t);
    int web_port = 0;
    {
      std::lock_guard lock(t.mutex);
      web_port = t.web_port;
    }
    auto capabilities = webdriver::chrome_capabilities(browser_options(profile_folder, web_port, launch.proxy));
    // BiDi only where a challenge must be answered: every other browser is driven as it always was.
    if (answer_challenges) capabilities["webSocketUrl"] = true;
    auto session = webdriver::Session::create(url, capabilities);
    std::unique_ptr<webdriver::ProxyChallengeAnswerer> answerer;
    if (answer_challenges) {
      const auto& granted = session->capabilities();
      const std::string socket = granted.contains("webSocketUrl") && granted["webSocketUrl"].is_string()
                                     ? granted["webSocketUrl"].get<std::string>()
                                     : std::string();
      // Until it answers, the session (and with it the browser) ends with this scope on a failure.
      const std::string warm_up = launch.warm_up_url.rfind("http", 0) == 0 ? launch.warm_up_url : std::string();
      answerer = webdriver::ProxyChallengeAnswerer::start(socket, launch.proxy->user, launch.proxy->password, warm_up);
      if (answerer->refused()) throw ProxyRefused();
    }
    auto item = std::make_shared<ProcessItem>(process_id, std::move(session), std::move(answerer));
    std::lock_guard lock(t.mutex);
    t.all_process[process_id] = item;
    return item;
  } catch (const ProxyRefused&) {
    prettylog::root().warning("Open browser {}: the proxy refused the profile's credentials", process_id);
    throw CustomException(PROXY_REFUSED_MESSAGE);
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
  std::optional<webdriver::DriverService> service;
  {
    std::lock_guard lock(t.mutex);
    service = std::move(t.service);
    t.service.reset();
  }
  if (!service) return false;
  try {
    service->stop(SERVICE_STOP_GRACE);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool stop_service_if_unused() {
  auto& t = table();
  std::vector<std::string> ids;
  {
    std::lock_guard lock(t.mutex);
    for (const auto& entry : t.all_process) ids.push_back(entry.first);
  }
  for (const auto& id : ids) get_process(id);  // forgets the browsers that no longer answer
  std::optional<webdriver::DriverService> service;
  {
    std::lock_guard lock(t.mutex);
    if (!t.all_process.empty() || t.opening > 0) return false;
    service = std::move(t.service);
    t.service.reset();
  }
  if (service) service->stop(SERVICE_STOP_GRACE);
  return true;
}

void forget_process(const ProcessItem& item) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const auto it = t.all_process.find(item.process_id());
  if (it != t.all_process.end() && it->second.get() == &item) t.all_process.erase(it);
}

}  // namespace kiosdeck::process
