#pragma once
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kiosdeck::testing {

// Every other process whose command line names `folder`, as "pid: command line": the program's
// driver and browsers carry its working and profile folders on theirs.
inline std::vector<std::string> processes_naming(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(::getpid())) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.find(folder.string()) != std::string::npos) found.push_back(name + ": " + cmdline.substr(0, 160));
  }
  return found;
}

// The ids of processes_naming(folder).
inline std::vector<pid_t> pids_naming(const std::filesystem::path& folder) {
  std::vector<pid_t> pids;
  for (const auto& seen : processes_naming(folder)) pids.push_back(static_cast<pid_t>(std::stol(seen)));
  return pids;
}

}  // namespace kiosdeck::testing
