// end_browser_left_on (declared in browser_profile_lock.h).
#include <algorithm>
#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/browser_profile_lock.h"
#include "platform/proc_table.h"

namespace kiosdeck::platform {
namespace {

// Whether the process was started on exactly this profile folder. ChromeDriver hands Chrome the
// folder as given, with the "--" in front.
bool names_folder(pid_t pid, const std::string& argument) {
  const auto args = command_line(pid);
  return std::find(args.begin(), args.end(), argument) != args.end();
}

bool ended_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (process_running(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

bool end_browser_left_on(const std::filesystem::path& profile_folder, std::chrono::milliseconds grace) {
  const auto holder = browser_profile_lock_holder(profile_folder);
  if (!holder || *holder == ::getpid() || !process_running(*holder)) return false;
  const std::string argument = "--user-data-dir=" + profile_folder.string();
  if (!names_folder(*holder, argument)) return false;

  // SIGTERM first: Chrome then writes its profile out and removes its lock itself.
  ::kill(*holder, SIGTERM);
  if (!ended_within(*holder, grace)) ::kill(*holder, SIGKILL);
  ended_within(*holder, std::chrono::milliseconds(500));

  // Its helpers (zygotes, renderers, the GPU process) end with it; the ones that linger, or that a
  // driver killed earlier left without a browser, are ended here. Only those naming the folder.
  const auto self = ::getpid();
  for (int round = 0; round < 25; ++round) {
    std::vector<pid_t> left;
    for (const pid_t pid : all_processes())
      if (pid != self && process_running(pid) && names_folder(pid, argument)) left.push_back(pid);
    if (left.empty()) break;
    if (round > 0)
      for (const pid_t pid : left) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace kiosdeck::platform
