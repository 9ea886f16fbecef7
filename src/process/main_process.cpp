#include "process/main_process.h"

#include <atomic>

#include "configs/constants.h"
#include "process/process_table.h"
#include "prettylog/logger.h"

namespace kiosdeck::process {
namespace {

struct MainWindowState {
  std::mutex window_use;  // lock 1 of MainProcess
  std::mutex mutex;       // the main-window mutex (lock 2): guards the three fields below
  std::shared_ptr<ProcessItem> process_item;
  std::optional<std::int64_t> active_profile_id;
  bool capture_cookies = true;
};

MainWindowState& state() {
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

std::int64_t profile_id_of(const database::Row& profile) {
  const auto& id = profile.at("Id");
  if (id.is_number_integer()) return id.get<std::int64_t>();
  if (id.is_string()) return std::stoll(id.get<std::string>());
  throw std::invalid_argument("profile without an integer Id");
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

std::shared_ptr<ProcessItem> MainProcess::create_process() {
  auto item = process::create_process(std::string(process_name));
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.process_item = item;
  return item;
}

void MainProcess::close_process() {
  std::shared_ptr<ProcessItem> item = process_item();
  if (!item) return;
  try {
    item->close();
  } catch (...) {
  }
}

std::unique_lock<std::mutex> MainProcess::use_window() { return std::unique_lock(state().window_use); }

void MainProcess::switch_profile(const database::Row& profile) {
  auto use = use_window();
  switch_profile_locked(profile);
}

void MainProcess::switch_profile_locked(const database::Row& profile) {
  auto& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.active_profile_id.reset();
  }
  const std::int64_t id = profile_id_of(profile);
  const std::string type = profile.contains("Type") && profile["Type"].is_string() ? profile["Type"].get<std::string>() : "";

  std::shared_ptr<ProcessItem> item = process_item();
  if (!item) item = create_process();
  item->show_browser();
  const std::string url = main_url(type);
  const std::string current = item->driver().current_url();
  prettylog::root().debug("Driver current URL: {}", current);
  if (current.rfind(url, 0) != 0) item->driver().navigate_to(url);
  item->driver().delete_all_cookies();
  item->load_cookies(session_file(id));
  item->driver().navigate_to(url);

  std::lock_guard lock(s.mutex);
  s.active_profile_id = id;
}

void MainProcess::do_capture_cookies() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.active_profile_id || !s.capture_cookies || !s.process_item) return;
  s.process_item->save_cookies(session_file(*s.active_profile_id));
}

std::optional<std::int64_t> MainProcess::active_profile_id() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.active_profile_id;
}

bool MainProcess::capture_cookies() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.capture_cookies;
}

void MainProcess::set_capture_cookies(bool on) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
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
  set_capture_cookies(false);
  close_process();
  stop_service();
}

}  // namespace kiosdeck::process
