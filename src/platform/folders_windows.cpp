/*
 * Finds the same folders on Windows: environment variables first, then the shell's known folders
 * or system calls, with the current folder as the last resort.
 */
#include "platform/folders.h"

#include <shlobj.h>

#include "platform/windows_support.h"

namespace kiosdeck::platform {
namespace {

// The buffer is freed whether or not the call succeeded, and a failure gives an empty path.
std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::filesystem::path folder;
  if (::SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::filesystem::path app_data_folder() {
  if (auto value = windows::environment(L"APPDATA"); !value.empty()) return value;
  return known_folder(FOLDERID_RoamingAppData);
}

std::filesystem::path temp_folder() {
  if (auto value = windows::environment(L"TEMP"); !value.empty()) return value;
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  // GetTempPathW returns the needed length when the buffer is too small, so only a length of 1 to
  // MAX_PATH is a usable path.
  if (length > 0 && length <= MAX_PATH) return std::filesystem::path(std::wstring(buffer, length));
  return std::filesystem::current_path();
}

std::filesystem::path executable_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::filesystem::current_path();
    // A cut name returns the full buffer size, so a length below it means the whole name fit: a
    // 300-character path in 260 slots returns 260, and the buffer doubles to 520.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);  // a long path: the name was cut
  }
}

}  // namespace kiosdeck::platform
