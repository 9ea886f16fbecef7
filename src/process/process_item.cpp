/*
 * Wraps one WebDriver-controlled Chrome and moves cookies between it and a session file.
 * save_cookies reads the browser's cookies and hands them to write_cookies. write_cookies skips a
 * write when the same cookies already sit in an untouched file, and logs a failing file once until
 * it is written again; last_save_ and failing_files_ hold this under last_save_mutex_.
 * load_cookies goes the other way, passing each saved record through cookie_to_add.
 */
#include "process/process_item.h"

#include <cmath>
#include <limits>

#include "pcookies/session_file.h"
#include "process/process_table.h"
#include "prettylog/logger.h"
#include "webdriver/webdriver_error.h"

namespace kiosdeck::process {

ProcessItem::ProcessItem(std::string process_id, std::unique_ptr<webdriver::Session> driver,
                         std::unique_ptr<webdriver::ProxyChallengeAnswerer> proxy_answerer)
    : process_id_(std::move(process_id)),
      driver_(std::move(driver)),
      logger_(process_id_),
      proxy_answerer_(std::move(proxy_answerer)) {}

// When the current window fails the probe, the session moves to the first remaining window and
// probes again, so any live window makes the browser valid.
bool ProcessItem::is_valid_process() {
  try {
    driver_->window_handle();
    driver_->execute_script("return true");
    return true;
  } catch (const std::exception&) {
  }
  try {
    const auto handles = driver_->window_handles();
    if (handles.empty()) return false;
    driver_->switch_to_window(handles.front());
    driver_->execute_script("return true");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ProcessItem::show_browser() {
  std::string handle;
  try {
    handle = driver_->window_handle();
  } catch (const webdriver::WebDriverError&) {
    const auto handles = driver_->window_handles();
    if (handles.empty()) throw webdriver::WebDriverError(std::string(webdriver::error_code::NO_SUCH_WINDOW), "no open window");
    handle = handles.front();
  }
  driver_->switch_to_window(handle);
}

void ProcessItem::close() {
  try {
    driver_->close_window(std::chrono::milliseconds(CLOSE_TIMEOUT));
  } catch (const std::exception&) {
  }
  // Runs even when closing failed, so the item always leaves the table.
  forget_process(*this);
}

void ProcessItem::save_cookies(const std::filesystem::path& cookie_file) {
  pcookies::CookieList cookies;
  try {
    cookies = driver_->all_cookies();
  } catch (const webdriver::WebDriverError&) {
    return;  // the browser or its window is gone: the file keeps its last content
  } catch (const std::exception& e) {
    prettylog::root().exception(e, "Error save cookies: {}", e.what());
    return;
  }
  write_cookies(cookie_file, std::move(cookies));
}

void ProcessItem::write_cookies(const std::filesystem::path& cookie_file, pcookies::CookieList cookies) {
  if (unchanged_since_last_save(cookie_file, cookies)) return;
  try {
    pcookies::save_cookies(cookie_file, cookies);
    remember_save(cookie_file, std::move(cookies));
    prettylog::root().debug("Save cookies to: {}", cookie_file.string());
  } catch (const std::exception& e) {
    if (first_failure(cookie_file)) prettylog::root().exception(e, "Error save cookies: {}", e.what());
  }
}

bool ProcessItem::first_failure(const std::filesystem::path& file) {
  std::lock_guard lock(last_save_mutex_);
  return failing_files_.insert(file).second;
}

bool ProcessItem::unchanged_since_last_save(const std::filesystem::path& file, const pcookies::CookieList& cookies) {
  std::lock_guard lock(last_save_mutex_);
  // A save is skipped only when file, cookies, modification time and size all match the last save;
  // a file edited or deleted since, or a failed stat, forces a write.
  if (!last_save_ || last_save_->file != file || last_save_->cookies != cookies) return false;
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(file, ec);
  if (ec) return false;
  const auto size = std::filesystem::file_size(file, ec);
  return !ec && written == last_save_->written && size == last_save_->size;
}

void ProcessItem::remember_save(const std::filesystem::path& file, pcookies::CookieList cookies) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(file, ec);
  const auto size = ec ? 0 : std::filesystem::file_size(file, ec);
  std::lock_guard lock(last_save_mutex_);
  failing_files_.erase(file);
  // After a failed stat nothing is remembered, so the next save writes again. The file also leaves
  // failing_files_, so its next failure is logged anew.
  if (ec)
    last_save_.reset();
  else
    last_save_ = LastSave{file, std::move(cookies), written, size};
}

std::optional<pcookies::SessionCookie> cookie_to_add(pcookies::SessionCookie record) {
  using pcookies::CookieKey;
  using Kind = pcookies::CookieValue::Kind;
  if (const auto* expiry = record.get(CookieKey::kExpiry)) {
    std::optional<long long> whole;
    if (expiry->kind() == Kind::kInteger) {
      whole = expiry->as_integer();
    } else if (expiry->kind() == Kind::kUnsigned) {
      whole = static_cast<long long>(expiry->as_unsigned());
    } else if (expiry->kind() == Kind::kReal) {
      // A real expiry is truncated (1700000000.9 becomes 1700000000) and kept only when finite and
      // below 9e18 in size, within long long.
      const double value = std::trunc(expiry->as_real());
      if (std::isfinite(value) && std::fabs(value) < 9.0e18) whole = static_cast<long long>(value);
    } else if (expiry->is_text()) {
      const std::string text(expiry->as_text());
      std::size_t used = 0;
      try {
        // Text must parse whole: "1700000000" is kept, while "17abc" stops after two characters
        // and loses its expiry.
        const long long value = std::stoll(text, &used);
        if (used == text.size()) whole = value;
      } catch (const std::exception&) {
      }
    }
    if (whole)
      record.set_integer(CookieKey::kExpiry, *whole);
    else
      record.erase(CookieKey::kExpiry);
  }
  const auto* value = record.get(CookieKey::kValue);
  if (value == nullptr || value->is_null() || (value->is_text() && value->as_text().empty())) return std::nullopt;
  if (const auto* name = record.get(CookieKey::kName); name != nullptr && name->is_text() && name->as_text() == "XSRF-TOKEN")
    return std::nullopt;
  return record;
}

void ProcessItem::load_cookies(const std::filesystem::path& cookie_file) {
  // Read before anything changes, so the same page is reloaded with the new cookies at the end.
  const std::string url = driver_->current_url();
  driver_->delete_all_cookies();
  pcookies::CookieList saved;
  try {
    saved = pcookies::read_cookies(cookie_file);
  } catch (const std::exception&) {
    // An unreadable or missing file leaves the browser with no cookies, since they were all
    // deleted above.
    saved.clear();
  }
  for (auto& record : saved) {
    auto cookie = cookie_to_add(std::move(record));
    if (!cookie) continue;
    try {
      driver_->add_cookie(*cookie);
    } catch (const webdriver::WebDriverError& e) {
      // Another domain than the page's, or a value the browser will not take: the next one.
      if (e.error().empty()) throw;  // the driver itself no longer answers
    }
  }
  driver_->navigate_to(url);
}

}  // namespace kiosdeck::process
