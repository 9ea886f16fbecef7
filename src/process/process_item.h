#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include "pcookies/session_cookie.h"
#include "process/process_logger.h"
#include "webdriver/proxy_challenge_answerer.h"
#include "webdriver/session.h"

namespace kiosdeck::process {

// One controlled Chrome: its WebDriver session and its live log, known by a process id.
// Made by create_process() and shared: callers keep it alive while they use it. The session is
// deleted (the browser quits) when the last holder lets go.
class ProcessItem {
 public:
  static constexpr std::chrono::seconds CLOSE_TIMEOUT{3};

  // `proxy_answerer`: answers the proxy's challenges for this browser, stopped before its session.
  ProcessItem(std::string process_id, std::unique_ptr<webdriver::Session> driver,
              std::unique_ptr<webdriver::ProxyChallengeAnswerer> proxy_answerer = nullptr);
  ProcessItem(const ProcessItem&) = delete;
  ProcessItem& operator=(const ProcessItem&) = delete;

  const std::string& process_id() const { return process_id_; }
  webdriver::Session& driver() { return *driver_; }
  ProcessLogger& logger() { return logger_; }

  // Whether the browser still answers; may move the session's focus to the first open window.
  // Never throws.
  bool is_valid_process();
  // Focuses a live window: the current one, else the first open one. Throws WebDriverError when
  // no window is open.
  void show_browser();
  // Closes the current window (errors ignored) and removes this item from the process table.
  // Waits for the browser at most CLOSE_TIMEOUT: a page that hangs must not hold up the shutdown.
  void close();
  // Writes the browser's cookies into the session file. Never throws: a browser that is gone
  // leaves the file as it was; other failures are logged, a file that keeps failing (a full disk)
  // once until it has been written again, not on every capture tick.
  void save_cookies(const std::filesystem::path& cookie_file);
  // The writing half of save_cookies, for cookies read from the browser beforehand. Never throws.
  void write_cookies(const std::filesystem::path& cookie_file, pcookies::CookieList cookies);
  // Replaces the browser's cookies by those of the session file (unreadable: none) and reloads
  // the page. Browser errors reach the caller.
  void load_cookies(const std::filesystem::path& cookie_file);

 private:
  // What the last save wrote, so that a save of the same cookies into a file nobody has touched
  // since is skipped: the capture runs every second, and a seller's cookies rarely change.
  struct LastSave {
    std::filesystem::path file;
    pcookies::CookieList cookies;
    std::filesystem::file_time_type written;
    std::uintmax_t size = 0;
  };
  bool unchanged_since_last_save(const std::filesystem::path& file, const pcookies::CookieList& cookies);
  void remember_save(const std::filesystem::path& file, pcookies::CookieList cookies);
  // Whether this failure of `file` is its first since it was last written.
  bool first_failure(const std::filesystem::path& file);

  const std::string process_id_;
  const std::unique_ptr<webdriver::Session> driver_;
  ProcessLogger logger_;
  // Declared after driver_ so that it stops first: it reads the session's events.
  const std::unique_ptr<webdriver::ProxyChallengeAnswerer> proxy_answerer_;
  std::mutex last_save_mutex_;  // guards last_save_ and failing_files_; taken under no other lock of this class
  std::optional<LastSave> last_save_;
  std::set<std::filesystem::path> failing_files_;  // files whose last save failed and was logged
};

// The record as the browser should get it back: `expiry` cut to a whole number or removed when it
// is none. Nothing when the record must not be added (no value, empty value, or XSRF-TOKEN).
std::optional<pcookies::SessionCookie> cookie_to_add(pcookies::SessionCookie record);

}  // namespace kiosdeck::process
