/*
 * Deletes session files and the temporary files left by interrupted saves. remove_session_file
 * takes the same FileWriteLock as save_cookies, so it waits for a save of that file in this
 * process. sweep_stale_temp_files lists a folder and deletes only regular files or links whose
 * names pass is_stale_temp_name.
 */
#include "pcookies/session_removal.h"

#include <string>
#include <string_view>
#include <system_error>

#include "pcookies/file_locks.h"
#include "platform/files.h"

namespace kiosdeck::pcookies {
namespace {

bool all_of(std::string_view text, bool (*accepted)(char)) {
  for (char c : text)
    if (!accepted(c)) return false;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// "session_<digits>.kds" + REPLACE_TEMP_MARKER + 16 lower-case hex digits.
bool is_stale_temp_name(std::string_view name) {
  constexpr std::string_view prefix = "session_";
  constexpr std::string_view extension = ".kds";
  constexpr std::size_t random_digits = 16;
  const std::string marker = std::string(extension) + std::string(platform::REPLACE_TEMP_MARKER);
  if (name.substr(0, prefix.size()) != prefix) return false;
  name.remove_prefix(prefix.size());
  const auto at = name.find(marker);
  // For "session_12.kds", then the marker, then 16 hex digits, removing the prefix leaves
  // "12.kds…" and the marker is found at 2, so id is "12". The rest must be exactly 16 lower-case
  // hex digits. A position of 0 means an empty id.
  if (at == std::string_view::npos || at == 0) return false;
  const auto id = name.substr(0, at);
  const auto random = name.substr(at + marker.size());
  return all_of(id, is_digit) && random.size() == random_digits && all_of(random, is_hex_digit);
}

}  // namespace

bool remove_session_file(const std::filesystem::path& file) {
  FileWriteLock lock(file);
  return std::filesystem::remove(file);  // unlinks a link itself
}

std::size_t sweep_stale_temp_files(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  std::error_code error;
  // Any listing error ends the loop, so an unreadable folder returns 0.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!is_stale_temp_name(it->path().filename().string())) continue;
    std::error_code kind_error;
    const auto status = it->symlink_status(kind_error);
    // symlink_status does not follow links, so a link is judged as itself and directories are
    // skipped.
    if (kind_error || !(std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))) continue;
    std::error_code remove_error;
    // Removal errors go to remove_error and are not counted.
    if (std::filesystem::remove(it->path(), remove_error)) ++removed;
  }
  return removed;
}

}  // namespace kiosdeck::pcookies
