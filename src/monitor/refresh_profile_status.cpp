#include "monitor/refresh_profile_status.h"

#include <charconv>
#include <filesystem>
#include <utility>

#include "configs/constants.h"
#include "crawler/errors.h"
#include "crawler/profile_check.h"
#include "database/proxy_model.h"
#include "database/stack_profile_update.h"
#include "helpers/json_output.h"
#include "notification/notification.h"
#include "pcookies/session_removal.h"
#include "monitor/profile_alerts.h"
#include "monitor/session_ownership.h"

namespace kiosdeck::monitor {
namespace {

using database::Row;

constexpr std::string_view PROFILE_NOT_OPENED = "Profile belum pernah dibuka.";
constexpr std::string_view UNKNOWN_TYPE = "Jenis profile tidak dikenali.";
constexpr std::string_view UNKNOWN_ERROR = "Unknown Error.";

void overlay(Row& target, const Row& source) {
  for (const auto& [key, value] : source.items()) target[key] = value;
}

std::string text_of(const Row& row, const char* key) { return row.contains(key) ? value_text(row[key]) : std::string(); }

// The row's Id as the proxy table keys it; a row without a usable Id has no proxy (0 names none).
std::int64_t profile_id_of(const Row& row) {
  const auto it = row.find("Id");
  if (it == row.end()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size() ? id : 0;
  }
  return 0;
}

// The row as the debug line shows it: the stored password (plain when it was stored so) never
// reaches the log.
Row without_password(Row row) {
  if (row.contains("Password")) row["Password"] = "***";
  return row;
}

void warn_with_trace(const prettylog::Logger& log, const std::string& message, const std::exception& error) {
  log.log(prettylog::Level::WARNING, message, prettylog::describe_exception(error));
}

}  // namespace

RefreshResult refresh_porfile_status(const Row& profile_item, const prettylog::Logger* logger, const ProfileHook& callback) {
  const prettylog::Logger& log = logger != nullptr ? *logger : prettylog::get_logger(REFRESH_LOGGER);
  const std::string id = text_of(profile_item, "Id");
  log.info("Start checking profile #{}", id);

  bool success = false;
  std::string message;
  crawler::CheckResult result = crawler::ProfileCheck::get_default_result();

  const auto cookie_file = configs::constants().profile_cookie_file(id);
  std::error_code exists_error;
  if (std::filesystem::exists(cookie_file, exists_error)) {
    try {
      {
        // Read per check: a proxy changed on the page counts from the next check on.
        const auto proxy = database::find_profile_proxy(profile_id_of(profile_item));
        if (proxy) log.debug("Checking profile #{} through proxy {}", id, helpers::masked_proxy(*proxy));
        crawler::ProfileCheck checker(cookie_file, log, proxy);
        result = checker.cek_status(text_of(profile_item, "Type"));
      }
      success = true;
      if (log.enabled_for(prettylog::Level::DEBUG)) log.debug("Check result: {}", helpers::json_dumps(result));
    } catch (const crawler::ProfileCheckUnknownTypeException& e) {
      success = false;
      result = crawler::ProfileCheck::get_default_result();
      message = UNKNOWN_TYPE;
      warn_with_trace(log, message, e);
    } catch (const std::exception& e) {
      success = false;
      result = crawler::ProfileCheck::get_default_result();
      message = UNKNOWN_ERROR;
      warn_with_trace(log, "refresh_porfile_status: " + std::string(e.what()), e);
    }
  } else {
    message = PROFILE_NOT_OPENED;
    log.warning("File cookie tidak ditemukan. {}", message);
  }

  // Decided on the check's own values: a foreign session still sounds for its account's counters.
  const auto labels = risen_counter_labels(profile_item, result);
  if (!labels.empty()) {
    try {
      notification::run_notification(alert_text(text_of(profile_item, "Name"), labels));
    } catch (const std::exception& e) {
      log.warning("Run Notification Error: {}", e.what());
    }
  }

  Row update = profile_item;
  overlay(update, result);
  update["LastCheck"] = configs::get_time_now();

  if (update.contains("LoginKey") && !session_belongs_to(update["LoginKey"], text_of(profile_item, "Username"))) {
    overlay(update, crawler::ProfileCheck::get_default_result());
    // The session of another account must not be replayed again; the capture tick or the next
    // log-in writes a new one.
    pcookies::remove_session_file(cookie_file);
  }

  // Leaves only Id and the table's columns in `update` (LoginKey goes here).
  database::StackProfileUpdate::update(update);

  Row updated = profile_item;
  overlay(updated, update);

  log.info("Finish checking profile #{}", id);
  if (log.enabled_for(prettylog::Level::DEBUG)) log.debug("updated_profile_item: {}", helpers::json_dumps(without_password(updated)));

  if (callback) callback(updated);
  return {success, std::move(updated), std::move(message)};
}

}  // namespace kiosdeck::monitor
