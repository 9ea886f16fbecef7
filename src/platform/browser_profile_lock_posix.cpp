/*
 * Finds the process named by Chrome's SingletonLock link in a profile folder, and tells whether
 * that process still runs.
 */
#include "platform/browser_profile_lock.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <string>
#include <unistd.h>

#include "platform/proc_table.h"

namespace kiosdeck::platform {

std::optional<pid_t> browser_profile_lock_holder(const std::filesystem::path& profile_folder) {
  std::error_code ec;
  const auto target = std::filesystem::read_symlink(profile_folder / "SingletonLock", ec);
  if (ec) return std::nullopt;
  const std::string text = target.string();
  const auto dash = text.rfind('-');
  if (dash == std::string::npos || dash == 0) return std::nullopt;
  char host[256] = {};
  // One byte is kept back so host stays null-terminated; the text before the last dash must equal
  // it exactly, e.g. "box-4312" gives pid 4312 only on host "box".
  if (::gethostname(host, sizeof host - 1) != 0 || text.compare(0, dash, host) != 0) return std::nullopt;
  long pid = 0;
  const auto [end, error] = std::from_chars(text.data() + dash + 1, text.data() + text.size(), pid);
  if (error != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool browser_profile_in_use(const std::filesystem::path& profile_folder) {
  const auto pid = browser_profile_lock_holder(profile_folder);
  // Signal 0 only probes; EPERM means the process exists but belongs to another user.
  return pid && (::kill(*pid, 0) == 0 || errno == EPERM);
}

}  // namespace kiosdeck::platform
