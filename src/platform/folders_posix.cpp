/*
 * Finds the program's standard folders on POSIX, first from environment variables, where one set
 * to an empty string counts as unset, then from fixed fallbacks.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace kiosdeck::platform {
namespace {

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::filesystem::path home_folder() {
  if (const char* home = non_empty_env("HOME")) return home;
  // Without HOME, the password database entry of the real user supplies the home folder, and "/"
  // stands in when neither exists.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

}  // namespace

std::filesystem::path app_data_folder() {
  if (const char* v = non_empty_env("APPDATA")) return v;
  if (const char* v = non_empty_env("XDG_DATA_HOME")) return v;
  return home_folder() / ".local" / "share";
}

std::filesystem::path temp_folder() {
  if (const char* v = non_empty_env("TEMP")) return v;
  if (const char* v = non_empty_env("TMPDIR")) return v;
  return "/tmp";
}

std::filesystem::path executable_folder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When /proc/self/exe cannot be read, the current folder is returned instead.
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

}  // namespace kiosdeck::platform
