#pragma once
#include <filesystem>
#include <string>

namespace kiosdeck::platform {

// A path as the C libraries (SQLite, libzip, libxlsxwriter) take a file name: the path's own bytes
// on Linux, UTF-8 on Windows, where they turn it into the system's UTF-16 themselves.
inline std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
#else
  return path.native();
#endif
}

}  // namespace kiosdeck::platform
