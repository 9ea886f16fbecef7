/*
 * Removes what deleted profiles leave on disk, key by key: the session file and the browser folder
 * of each all-digit key. A session file that cannot be removed is logged and passed over.
 */
#include "services/profile_session_files.h"

#include <algorithm>
#include <filesystem>

#include "configs/constants.h"
#include "pcookies/session_removal.h"
#include "prettylog/logger.h"
#include "process/main_process.h"

namespace kiosdeck::services {
namespace {

// Fails for empty text and for any non-digit character, a sign or a space included.
bool is_profile_key(const std::string& key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only filesystem_error is caught, so one file that cannot go does not stop the keys after it.
void remove_one(const std::filesystem::path& file) {
  try {
    pcookies::remove_session_file(file);
  } catch (const std::filesystem::filesystem_error& failure) {
    prettylog::root().log(prettylog::Level::WARNING,
                          "Delete cookies error: " + failure.code().message() + ": '" + file.string() + "'",
                          prettylog::describe_exception(failure));
  }
}

}  // namespace

void remove_session_files(const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    if (!is_profile_key(key)) continue;
    remove_one(configs::constants().profile_cookie_file(key));
  }
}

// At most 18 digits keeps std::stoll in range: the int64 maximum 9223372036854775807 has 19
// digits.
void remove_browser_folders(const std::vector<std::string>& keys) {
  for (const auto& key : keys)
    // Longer digit runs than a row key can hold name no profile.
    if (is_profile_key(key) && key.size() <= 18) process::MainProcess::remove_profile_folder(std::stoll(key));
}

}  // namespace kiosdeck::services
