/*
 * Deletes the cookie files of deleted profiles. Each key must be all digits before a path is built
 * from it. Each file is removed on its own, so a failure only logs a warning and the next key is
 * still tried.
 */
#include "webhandlers/webapi/profile_session_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "configs/constants.h"
#include "prettylog/logger.h"

namespace kiosdeck::webhandlers {
namespace {

bool is_profile_key(const std::string& key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void remove_one(const std::filesystem::path& file) {
  std::error_code error;
  // symlink_status: a link is removed itself, never what it points to.
  const auto status = std::filesystem::symlink_status(file, error);
  if (!std::filesystem::exists(status)) return;
  // remove() returns false both for a file already gone and for a failure; only a set error code
  // means the file stayed.
  if (std::filesystem::remove(file, error) || !error) return;
  const std::filesystem::filesystem_error failure("cannot remove session file", file, error);
  prettylog::root().log(prettylog::Level::WARNING, "Delete cookies error: " + error.message() + ": '" + file.string() + "'",
                        prettylog::describe_exception(failure));
}

}  // namespace

void remove_session_files(const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    if (!is_profile_key(key)) continue;
    remove_one(configs::constants().profile_cookie_file(key));
  }
}

}  // namespace kiosdeck::webhandlers
