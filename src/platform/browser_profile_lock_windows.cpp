#include "platform/browser_profile_lock.h"

#include "platform/windows_support.h"

namespace kiosdeck::platform {

// Chrome on Windows marks a profile folder it uses with the file `lockfile`, held open without
// sharing; the file names no process.
std::optional<pid_t> browser_profile_lock_holder(const std::filesystem::path&) { return std::nullopt; }

bool browser_profile_in_use(const std::filesystem::path& profile_folder) {
  const auto lock = profile_folder / "lockfile";
  const HANDLE file = ::CreateFileW(lock.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return false;  // a lock file left by a browser that has ended
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// A browser of an earlier run cannot be left over: the driver and every browser it starts sit in a
// job object that the system ends with the program, however it ends.
bool end_browser_left_on(const std::filesystem::path&, std::chrono::milliseconds) { return false; }

}  // namespace kiosdeck::platform
