#include "monitor/refresh_profile_status.h"

#include <filesystem>
#include <span>
#include <utility>

#include "configs/constants.h"
#include "crawler/errors.h"
#include "crawler/profile_check.h"
#include "database/stack_profile_update.h"
#include "notification/notification.h"
#include "pcookies/session_removal.h"
#include "monitor/profile_alerts.h"
#include "monitor/session_ownership.h"
#include "monitor/status_reasons.h"

namespace kiosdeck::monitor {
namespace {

using database::Profile;

constexpr std::string_view PROFILE_NOT_OPENED = "Profile belum pernah dibuka.";
constexpr std::string_view UNKNOWN_TYPE = "Jenis profile tidak dikenali.";
constexpr std::string_view UNKNOWN_ERROR = "Unknown Error.";

// The profile with the check's state and the time of the check.
Profile checked_profile(const Profile& profile, const crawler::CheckResult& result) {
  Profile updated = profile;
  updated.Loggenin = result.Loggenin;
  updated.StoreName = result.StoreName;
  updated.NotifOrderPending = result.NotifOrderPending;
  updated.NotifChat = result.NotifChat;
  updated.NotifComment = result.NotifComment;
  updated.Saldo = result.Saldo;
  updated.LastUpdate = result.LastUpdate;
  updated.LastCheck = configs::get_time_now();
  return updated;
}

void warn_with_trace(const prettylog::Logger& log, const std::string& message, const std::exception& error) {
  log.log(prettylog::Level::WARNING, message, prettylog::describe_exception(error));
}

}  // namespace

PassReads PassReads::read(const std::vector<Profile>& profiles) {
  std::vector<std::int64_t> ids;
  ids.reserve(profiles.size());
  for (const auto& profile : profiles) ids.push_back(profile.Id);
  return {database::ProxySnapshot::read(ids), notification::notification_enabled()};
}

RefreshResult refresh_porfile_status(const Profile& profile_item, const prettylog::Logger* logger, const ProfileHook& callback,
                                     const PassReads* pass) {
  const prettylog::Logger& log = logger != nullptr ? *logger : prettylog::get_logger(REFRESH_LOGGER);
  const std::string id = std::to_string(profile_item.Id);
  log.info("Start checking profile #{}", id);

  bool success = false;
  std::string message;
  ProfileStatusReason reason;
  crawler::CheckResult result = crawler::ProfileCheck::get_default_result();

  const auto cookie_file = configs::constants().profile_cookie_file(id);
  std::error_code exists_error;
  if (std::filesystem::exists(cookie_file, exists_error)) {
    try {
      {
        // A proxy changed on the page counts from the next check on (the pass's snapshot sees to it).
        const auto proxy = pass != nullptr ? pass->proxies.find(profile_item.Id) : database::find_profile_proxy(profile_item.Id);
        if (proxy) log.debug("Checking profile #{} through proxy {}", id, helpers::masked_proxy(*proxy));
        crawler::ProfileCheck checker(cookie_file, log, proxy);
        result = checker.cek_status(profile_item.Type);
      }
      success = true;
      reason.reason = reason_of_result(result);
      if (log.enabled_for(prettylog::Level::DEBUG)) log.debug("Check result: {}", crawler::check_result_json(result));
    } catch (const database::ProxyUnreadable& e) {
      // No request is made without the profile's proxy. The row reads as unreachable, not as
      // logged out: the session itself was never tried.
      success = false;
      result = crawler::ProfileCheck::get_default_result();
      result.Loggenin = crawler::TRANSPORT_FAILURE;
      message = e.what();
      log.warning("{}", message);
    } catch (const crawler::ProfileCheckUnknownTypeException& e) {
      success = false;
      result = crawler::ProfileCheck::get_default_result();
      message = UNKNOWN_TYPE;
      reason.reason = StatusReason::unknown_type;
      warn_with_trace(log, message, e);
    } catch (const std::exception& e) {
      success = false;
      result = crawler::ProfileCheck::get_default_result();
      message = UNKNOWN_ERROR;
      reason.reason = StatusReason::check_failed;
      warn_with_trace(log, "refresh_porfile_status: " + std::string(e.what()), e);
    }
  } else {
    message = PROFILE_NOT_OPENED;
    // A session this program removed as another account's leaves no file either: the seller must
    // still learn why, not read "never opened" from the next check on.
    const auto before = StatusReasons::get(id);
    reason = before && before->reason == StatusReason::foreign_account ? *before
                                                                        : ProfileStatusReason{StatusReason::never_opened, {}};
    log.warning("File cookie tidak ditemukan. {}", message);
  }

  // Decided on the check's own values: a foreign session still sounds for its account's counters.
  const auto labels = risen_counter_labels(profile_item, result);
  if (!labels.empty()) {
    try {
      const std::string text = alert_text(profile_item.Name, labels);
      if (pass != nullptr)
        notification::run_notification(text, pass->notification_enable);
      else
        notification::run_notification(text);
    } catch (const std::exception& e) {
      log.warning("Run Notification Error: {}", e.what());
    }
  }

  if (result.login_key && !session_belongs_to(std::span<const std::string>(*result.login_key), profile_item.Username)) {
    reason = {StatusReason::foreign_account, masked_login_key(*result.login_key)};
    // The session of another account must not be replayed again; the capture tick or the next
    // log-in writes a new one.
    result = crawler::ProfileCheck::get_default_result();
    pcookies::remove_session_file(cookie_file);
  }

  // The whole row is queued, the profile's own columns with the check's: one statement serves a pass.
  Profile updated = checked_profile(profile_item, result);
  database::StackProfileUpdate::update(database::update_of(updated));
  StatusReasons::record(id, std::move(reason));

  log.info("Finish checking profile #{}", id);
  if (log.enabled_for(prettylog::Level::DEBUG)) {
    // The stored password (plain when it was stored so) never reaches the log.
    Profile shown = updated;
    shown.Password = "***";
    log.debug("updated_profile_item: {}", database::profile_json(shown));
  }

  if (callback) callback(updated);
  return {success, std::move(updated), std::move(message)};
}

}  // namespace kiosdeck::monitor
