#pragma once
#include <array>
#include <string_view>

namespace kiosdeck::livequeue {

// Every action name a live message carries. The page's catalogue (html/assets/live_actions.js)
// holds the same names; a sender names its action through these constants only.
namespace actions {

// A profile row as stored (create, edit, import, a refresh's new state).
inline constexpr std::string_view INSERTED_PROFILE = "INSERTED_PROFILE";
inline constexpr std::string_view UPDATED_PROFILE = "UPDATED_PROFILE";
// {"deleted_ids": [...]}
inline constexpr std::string_view DELETED_PROFILES = "DELETED_PROFILES";
// {"Id", "proxy" (masked)}
inline constexpr std::string_view UPDATED_PROXY = "UPDATED_PROXY";
// {"is_running"}
inline constexpr std::string_view BOT_STATUS_CHANGED = "BOT_STATUS_CHANGED";
// The driver update's download progress and its end.
inline constexpr std::string_view CHROMEDRIVER_UPDATE = "CHROMEDRIVER_UPDATE";
// The auto-login job: its log lines, each profile's turn, its end.
inline constexpr std::string_view AUTO_LOGINS_LOG = "AUTO_LOGINS_LOG";
inline constexpr std::string_view AUTO_LOGIN_PROFILE = "AUTO_LOGIN_PROFILE";
inline constexpr std::string_view AUTO_LOGIN_FINISHED = "AUTO_LOGIN_FINISHED";

// The whole catalogue, for the check that the page listens to the same names.
inline constexpr std::array ALL = {INSERTED_PROFILE, UPDATED_PROFILE, DELETED_PROFILES, UPDATED_PROXY,
                                   BOT_STATUS_CHANGED, CHROMEDRIVER_UPDATE, AUTO_LOGINS_LOG,
                                   AUTO_LOGIN_PROFILE, AUTO_LOGIN_FINISHED};

}  // namespace actions
}  // namespace kiosdeck::livequeue
