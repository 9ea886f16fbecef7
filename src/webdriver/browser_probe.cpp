#include "webdriver/browser_probe.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <re2/re2.h>

#include "platform/files.h"
#include "platform/process.h"
#include "webdriver/chrome_options.h"
#include "webdriver/driver_service.h"
#include "webdriver/session.h"

namespace kiosdeck::webdriver {

std::optional<std::string> version_from_refusal(std::string_view message) {
  static const re2::RE2 pattern(R"(Current browser version is ([0-9\.]+) )");
  std::string version;
  if (re2::RE2::PartialMatch(message, pattern, &version)) return version;
  return std::nullopt;
}

std::string user_agent_for(std::string_view chrome_version) {
  return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" +
         std::string(chrome_version) + " Safari/537.36";
}

namespace {

// A fresh folder under `parent`, removed with its content when the scope ends.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::optional<std::filesystem::path>& parent) {
    if (!parent) return;
    std::error_code ec;
    std::filesystem::create_directories(*parent, ec);
    path_ = platform::make_unique_folder(*parent, "probe-");
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (path_) std::filesystem::remove_all(*path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::optional<std::filesystem::path>& path() const { return path_; }

 private:
  std::optional<std::filesystem::path> path_;
};

bool canceled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// The probe itself; `driver_pid` receives the driver's process id once it runs.
std::optional<std::string> probe_version(const std::filesystem::path& driver,
                                         const std::optional<std::filesystem::path>& chrome_binary,
                                         const std::optional<std::filesystem::path>& profile,
                                         const std::atomic<bool>* cancel, std::atomic<pid_t>& driver_pid) {
  ChromeOptions options;
  options.exclude_switches = {"enable-logging"};
  options.arguments = {"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                       "--disable-component-update", "--disable-sync"};
  if (profile) options.arguments.push_back("--user-data-dir=" + profile->string());
  options.binary = chrome_binary;
  options.use_automation_extension = false;
  auto service = DriverService::start(driver, std::chrono::seconds(20), cancel);
  driver_pid.store(service.pid());
  if (canceled(cancel)) throw ProbeCanceled();
  auto session = Session::create(service.url(), chrome_capabilities(options));
  const auto& caps = session->capabilities();
  std::optional<std::string> version;
  if (caps.contains("browserVersion") && caps["browserVersion"].is_string())
    version = caps["browserVersion"].get<std::string>();
  else if (caps.contains("version") && caps["version"].is_string())
    version = caps["version"].get<std::string>();
  session->quit();
  driver_pid.store(-1);
  service.stop();
  return version;
}

}  // namespace

std::optional<std::string> get_gchrome_version(const std::filesystem::path& driver,
                                               const std::optional<std::filesystem::path>& chrome_binary,
                                               const ProbeControl& control) {
  ScratchFolder profile(control.scratch_parent);
  std::atomic<pid_t> driver_pid{-1};
  // Guards `done`; taken alone, never while another lock is held, and never across the probe.
  std::mutex done_mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::optional<std::string> version;
  // The probe runs on a thread of its own so that a cancel is seen while the browser opens, which
  // can take as long as the driver lets it.
  std::thread worker([&] {
    try {
      version = probe_version(driver, chrome_binary, profile.path(), control.cancel, driver_pid);
    } catch (const std::exception& e) {
      if (!canceled(control.cancel)) version = version_from_refusal(e.what());
    }
    {
      std::lock_guard lock(done_mutex);
      done = true;
    }
    done_changed.notify_one();
  });
  bool ended_driver = false;
  std::unique_lock lock(done_mutex);
  while (!done) {
    if (canceled(control.cancel) && !ended_driver) {
      // Ends the driver and the browser it started (its process group); the probe's waiting
      // command then fails at once and the thread winds up.
      lock.unlock();
      platform::terminate_process_group(driver_pid.load());
      ended_driver = true;
      lock.lock();
      continue;
    }
    // Woken as soon as the probe ends, which is the whole of start-up's wait when there is no
    // driver or browser; the period only bounds how late a cancel is seen, since the signal
    // handler that sets it cannot notify.
    done_changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  lock.unlock();
  worker.join();
  if (canceled(control.cancel)) throw ProbeCanceled();
  return version;
}

}  // namespace kiosdeck::webdriver
