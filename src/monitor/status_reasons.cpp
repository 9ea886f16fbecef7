/*
 * Keeps each profile's last check reason in one process-wide map keyed by the Id as text. One
 * mutex guards it, held by each StatusReasons call only for its own read or change.
 * profile_status_reasons copies the map once, then walks the stored profiles and fills gaps from
 * the session files on disk.
 */
#include "monitor/status_reasons.h"

#include <filesystem>
#include <mutex>

#include "configs/constants.h"
#include "database/profile_model.h"
#include "monitor/profile_alerts.h"

namespace kiosdeck::monitor {
namespace {

// Guards reasons(); taken alone, never with another lock held.
std::mutex& reasons_mutex() {
  // A function-local static is built once, on first use, even when threads race to it.
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, ProfileStatusReason>& reasons() {
  static std::map<std::string, ProfileStatusReason> map;
  return map;
}

}  // namespace

void StatusReasons::record(const std::string& id, ProfileStatusReason reason) {
  std::lock_guard lock(reasons_mutex());
  reasons()[id] = std::move(reason);
}

std::optional<ProfileStatusReason> StatusReasons::get(const std::string& id) {
  std::lock_guard lock(reasons_mutex());
  const auto it = reasons().find(id);
  if (it == reasons().end()) return std::nullopt;
  return it->second;
}

std::map<std::string, ProfileStatusReason> StatusReasons::all() {
  std::lock_guard lock(reasons_mutex());
  // Returns a copy, so callers walk it after the lock is released.
  return reasons();
}

void StatusReasons::forget(const std::string& id) {
  std::lock_guard lock(reasons_mutex());
  reasons().erase(id);
}

void StatusReasons::clear() {
  std::lock_guard lock(reasons_mutex());
  reasons().clear();
}

nlohmann::ordered_json profile_status_reasons() {
  const auto known = StatusReasons::all();
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // A profile with no recorded reason whose session file exists gets no entry.
  for (const auto& profile : database::ProfileModel::all()) {
    const std::string id = std::to_string(profile.Id);
    if (const auto it = known.find(id); it != known.end()) {
      list.push_back(it->second.to_json(profile.Id));
      continue;
    }
    std::error_code error;
    // When existence cannot be determined, the profile gets no entry rather than a guessed
    // never_opened.
    if (!std::filesystem::exists(configs::constants().profile_cookie_file(id), error) && !error)
      list.push_back(ProfileStatusReason{StatusReason::never_opened, {}}.to_json(profile.Id));
  }
  return list;
}

}  // namespace kiosdeck::monitor
