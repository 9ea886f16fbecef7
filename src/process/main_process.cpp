#include "process/main_process.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "configs/constants.h"
#include "database/database_path.h"
#include "database/error.h"
#include "database/proxy_model.h"
#include "database/setting_model.h"
#include "helpers/json_truth.h"
#include "platform/browser_profile_lock.h"
#include "process/marketplace_site.h"
#include "process/process_table.h"
#include "prettylog/logger.h"
#include "webdriver/webdriver_error.h"

namespace kiosdeck::process {
namespace {

struct MainWindowState {
  std::mutex opener;  // the window opener (lock 0 of MainProcess)
  std::mutex mutex;  // the main-window mutex (lock 1 of MainProcess): guards every field below
  std::condition_variable window_changed;  // window_in_use or auto_login_running changed
  std::shared_ptr<ProcessItem> process_item;
  std::optional<BrowserLaunch> launch;  // what process_item was started with
  std::optional<std::int64_t> active_profile_id;
  std::string active_type;  // the marketplace type of the active profile
  bool capture_cookies = true;
  bool shut_down = false;           // capture stays off from the shutdown on
  bool window_in_use = false;       // a switch or a job's profile drives the window
  bool auto_login_running = false;  // an AutoLoginClaim lives
  // Bumped on every change of what a tick may write (profile, capture, window): a tick that read
  // the browser without the mutex writes only when nothing changed meanwhile.
  std::uint64_t generation = 0;
};

MainWindowState& state() {
  // The loggers are made first so that they outlive the state: the window's session, ended with
  // the state at exit, still logs its last command.
  [[maybe_unused]] static const bool loggers_first = (prettylog::root(), true);
  static MainWindowState instance;
  return instance;
}

// The thread that runs capture ticks off the event loop. A tick request while one runs is dropped.
class CaptureThread {
 public:
  bool request() {
    bool expected = false;
    if (!busy_.compare_exchange_strong(expected, true)) return false;
    std::call_once(started_, [this] { std::thread([this] { run(); }).detach(); });
    {
      std::lock_guard lock(mutex_);
      pending_ = true;
    }
    wake_.notify_one();
    return true;
  }
  bool busy() const { return busy_.load(); }

 private:
  [[noreturn]] void run() {
    while (true) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return pending_; });
        pending_ = false;
      }
      MainProcess::do_capture_cookies();
      busy_.store(false);
    }
  }

  std::atomic<bool> busy_{false};  // a tick is requested or running
  std::once_flag started_;
  std::mutex mutex_;  // guards pending_; held only to flip it, taken under no other lock
  std::condition_variable wake_;
  bool pending_ = false;
};

// The thread lives as long as the program: the process ends without tearing it down.
CaptureThread& capture_thread() {
  static auto* instance = new CaptureThread();
  return *instance;
}

// Clears the active profile under the mutex, so that no tick writes until a switch sets it again.
void clear_active(MainWindowState& s) {
  std::lock_guard lock(s.mutex);
  s.active_profile_id.reset();
  s.active_type.clear();
  ++s.generation;
}

}  // namespace

std::string MainProcess::main_url(std::string_view type) {
  const auto& c = configs::constants();
  if (type == "shopee") return c.SHOPEE_SELLER_ORIGIN;
  if (type == "bukalapak") return c.BUKALAPAK_SELLER_ORIGIN;
  if (type == "tokopedia") return c.TOKOPEDIA_SELLER_ORIGIN;
  return "about:blank";
}

std::filesystem::path MainProcess::session_file(std::int64_t profile_id) {
  return configs::constants().profile_cookie_file(std::to_string(profile_id));
}

namespace {

BrowserLaunch shared_launch() {
  return BrowserLaunch{configs::constants().CHROME_PROFILES_DIR / std::string(MainProcess::process_name), std::nullopt};
}

// Ends a window for good, so that its folder is free for the next one: a holder of the item (an
// auto-login job) must not keep the browser alive on it. Called under the opener.
void end_window(const std::shared_ptr<ProcessItem>& item, const std::filesystem::path& folder) {
  forget_process(*item);
  item->driver().quit();
  // Chrome lets go of the folder's lock a moment after its session ends.
  for (int i = 0; i < 100 && platform::browser_profile_in_use(folder); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Under the opener: the window started with `launch`, the one that runs when it was started so.
std::shared_ptr<ProcessItem> open_window(MainWindowState& s, const BrowserLaunch& launch,
                                         const std::shared_ptr<ProcessItem>& previous) {
  auto item = process::create_process(std::string(MainProcess::process_name), launch);
  // A job's reader of the window's log stays with the window across a restart.
  if (previous && previous != item) item->logger().copy_handlers_from(previous->logger());
  std::lock_guard lock(s.mutex);
  if (s.process_item != item) ++s.generation;
  s.process_item = item;
  s.launch = launch;
  return item;
}

// Under the opener: the window as `launch` needs it, started anew when it runs otherwise. An open
// window started so is taken as it is, valid or not (the caller's browser commands find out).
std::shared_ptr<ProcessItem> window_for(MainWindowState& s, const BrowserLaunch& launch) {
  std::shared_ptr<ProcessItem> current;
  std::optional<BrowserLaunch> current_launch;
  {
    std::lock_guard lock(s.mutex);
    current = s.process_item;
    current_launch = s.launch;
  }
  if (current && current_launch && *current_launch == launch) return current;
  if (current && current_launch) {
    prettylog::root().debug("Browser window restarts for another folder or proxy");
    end_window(current, current_launch->profile_folder);
  }
  return open_window(s, launch, current);
}

}  // namespace

std::filesystem::path MainProcess::isolated_folder(std::int64_t profile_id) {
  return configs::constants().CHROME_PROFILES_DIR / ("Profile#" + std::to_string(profile_id));
}

BrowserLaunch MainProcess::launch_for(const database::Profile& profile) {
  const std::int64_t id = profile.Id;
  BrowserLaunch launch = shared_launch();
  // Without a database (a window driven on its own) there is no setting and no proxy to follow.
  // Any other failure of the look-ups reaches the caller: a proxied profile never goes direct.
  try {
    database::database_path();
  } catch (const database::DatabaseError&) {
    return launch;
  }
  if (!helpers::json_is_empty_or_false(database::SettingModel::get_setting(database::BROWSER_ISOLATION, false)))
    launch.profile_folder = isolated_folder(id);
  launch.proxy = database::find_profile_proxy(id);
  if (launch.proxy) launch.warm_up_url = main_url(profile.Type);
  return launch;
}

std::shared_ptr<ProcessItem> MainProcess::create_process() {
  auto& s = state();
  std::lock_guard opener(s.opener);
  std::shared_ptr<ProcessItem> current;
  BrowserLaunch launch = shared_launch();
  {
    std::lock_guard lock(s.mutex);
    current = s.process_item;
    if (s.launch) launch = *s.launch;
  }
  return open_window(s, launch, current);
}

std::shared_ptr<ProcessItem> MainProcess::create_process(const database::Profile& profile) {
  const BrowserLaunch wanted = launch_for(profile);
  auto& s = state();
  std::lock_guard opener(s.opener);
  std::shared_ptr<ProcessItem> current;
  std::optional<BrowserLaunch> current_launch;
  {
    std::lock_guard lock(s.mutex);
    current = s.process_item;
    current_launch = s.launch;
  }
  // A live window started otherwise may be showing a profile right now: only a switch, which
  // holds the window, starts it anew.
  if (current && current_launch && !(*current_launch == wanted) && get_process(std::string(process_name)) == current)
    return current;
  return open_window(s, current_launch && current && *current_launch == wanted ? *current_launch : wanted, current);
}

void MainProcess::remove_profile_folder(std::int64_t profile_id) {
  const auto folder = isolated_folder(profile_id);
  auto& s = state();
  {
    std::lock_guard opener(s.opener);
    std::shared_ptr<ProcessItem> current;
    {
      std::lock_guard lock(s.mutex);
      if (s.launch && s.launch->profile_folder == folder) {
        current = std::exchange(s.process_item, nullptr);
        s.launch.reset();
        s.active_profile_id.reset();
        s.active_type.clear();
        ++s.generation;
      }
    }
    if (current) {
      try {
        end_window(current, folder);
      } catch (...) {
      }
    }
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) prettylog::root().warning("Delete browser folder error: {}: {}", folder.string(), error.message());
}

void MainProcess::close_process() {
  std::shared_ptr<ProcessItem> item = process_item();
  if (!item) return;
  try {
    item->close();
  } catch (...) {
  }
}

MainProcess::WindowUse::~WindowUse() {
  if (!held_) return;
  auto& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.window_in_use = false;
  }
  s.window_changed.notify_all();
}

MainProcess::WindowUse MainProcess::use_window() {
  auto& s = state();
  std::unique_lock lock(s.mutex);
  s.window_changed.wait(lock, [&] { return !s.window_in_use; });
  s.window_in_use = true;
  return WindowUse();
}

MainProcess::AutoLoginClaim::~AutoLoginClaim() {
  if (!held_) return;
  auto& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.auto_login_running = false;
    // However the job ended, its pause of the capture ends with it.
    if (!s.shut_down && !s.capture_cookies) {
      s.capture_cookies = true;
      ++s.generation;
    }
  }
  s.window_changed.notify_all();
}

std::optional<MainProcess::AutoLoginClaim> MainProcess::claim_auto_login() {
  auto& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.auto_login_running) return std::nullopt;
    s.auto_login_running = true;
  }
  // A switch waiting for the window gives up now instead of waiting for the whole job.
  s.window_changed.notify_all();
  return AutoLoginClaim();
}

std::int64_t MainProcess::switch_profile(const database::Profile& profile) {
  auto& s = state();
  {
    std::unique_lock lock(s.mutex);
    s.window_changed.wait(lock, [&] { return !s.window_in_use || s.auto_login_running; });
    if (s.auto_login_running) throw WindowInUse();
    s.window_in_use = true;
  }
  const WindowUse use;
  return switch_profile_locked(profile);
}

std::int64_t MainProcess::switch_profile_locked(const database::Profile& profile) {
  auto& s = state();
  clear_active(s);
  const std::int64_t id = profile.Id;
  const std::string& type = profile.Type;

  const BrowserLaunch launch = launch_for(profile);
  std::shared_ptr<ProcessItem> item;
  {
    std::lock_guard opener(s.opener);
    item = window_for(s, launch);
  }
  item->show_browser();
  const std::string url = main_url(type);
  const std::string current = item->driver().current_url();
  prettylog::root().debug("Driver current URL: {}", current);
  if (current.rfind(url, 0) != 0) item->driver().navigate_to(url);
  // Delete All Cookies reaches only the page's own host; the previous profile's cookies of the
  // marketplace's other hosts (accounts, www) would ride along into this profile's log-in.
  item->driver().clear_browser_cookies();
  item->driver().delete_all_cookies();
  item->load_cookies(session_file(id));
  item->driver().navigate_to(url);

  std::lock_guard lock(s.mutex);
  s.active_profile_id = id;
  s.active_type = type;
  ++s.generation;
  return id;
}

void MainProcess::do_capture_cookies() {
  auto& s = state();
  std::shared_ptr<ProcessItem> item;
  std::int64_t id = 0;
  std::string type;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(s.mutex);
    if (!s.active_profile_id || !s.capture_cookies || !s.process_item) return;
    item = s.process_item;
    id = *s.active_profile_id;
    type = s.active_type;
    generation = s.generation;
  }

  // The browser is asked without the mutex: a hanging page must not hold up switches, the status
  // or the shutdown, and each command is cut short so that the capture thread is not held either.
  const auto site = MarketplaceSite::of_type(type);
  const std::chrono::milliseconds limit = CAPTURE_COMMAND_TIMEOUT;
  pcookies::CookieList cookies;
  try {
    if (!site.shows(item->driver().current_url(limit))) return;
    cookies = item->driver().all_cookies(limit);
    // The page may have moved on while the cookies were read.
    if (!site.shows(item->driver().current_url(limit))) return;
  } catch (const webdriver::WebDriverError&) {
    return;  // the window is gone or did not answer in time: the file keeps its last content
  } catch (const std::exception& e) {
    prettylog::root().exception(e, "Error save cookies: {}", e.what());
    return;
  }

  std::lock_guard lock(s.mutex);
  if (s.generation != generation) return;  // a switch, the capture turned off, another window
  item->write_cookies(session_file(id), std::move(cookies));
}

MainProcess::Status MainProcess::status() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return Status{s.active_profile_id, s.capture_cookies, s.auto_login_running};
}

std::optional<std::int64_t> MainProcess::active_profile_id() { return status().active_profile_id; }

bool MainProcess::capture_cookies() { return status().capture_cookies; }

bool MainProcess::auto_login_running() { return status().auto_login_running; }

void MainProcess::set_capture_cookies(bool on) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (on && s.shut_down) return;
  if (s.capture_cookies != on) ++s.generation;
  s.capture_cookies = on;
}

std::shared_ptr<ProcessItem> MainProcess::process_item() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.process_item;
}

void MainProcess::request_capture_tick() {
  // Nothing to hand over while nothing would be written; keeps the idle program quiet.
  {
    auto& s = state();
    std::unique_lock lock(s.mutex, std::try_to_lock);
    if (lock.owns_lock() && (!s.active_profile_id || !s.capture_cookies || !s.process_item)) return;
  }
  capture_thread().request();
}

bool MainProcess::capture_running() { return capture_thread().busy(); }

void MainProcess::shutdown() {
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.capture_cookies = false;
    s.shut_down = true;
    ++s.generation;
  }
  close_process();
  stop_service();
}

}  // namespace kiosdeck::process
