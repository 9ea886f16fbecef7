// Children that must not outlive the program: a tethered child ends, with its whole process group,
// when the program is killed; it is not bound to the thread that asked for it; an orderly stop
// leaves no guard behind. And the browser an earlier run left on a profile folder is ended, while
// processes of other folders or hosts are not. Real processes and real kills throughout: the
// "program" is this test binary started again as a helper, the "browsers" are shells whose command
// lines name a folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/browser_profile_lock.h"
#include "platform/proc_table.h"
#include "platform/process.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

using namespace kiosdeck;
using namespace std::chrono_literals;
using kiosdeck::testing::eventually;
using kiosdeck::testing::TempDir;

namespace {

constexpr const char* HELPER_VARIABLE = "KIOSDECK_TETHER_HELPER";

// A tethered shell that starts a grandchild in its own group (as ChromeDriver starts Chrome) and
// writes both ids into the folder `dir`.
std::vector<std::string> family_command(const std::filesystem::path& dir) {
  return {"/bin/sh", "-c",
          "sleep 300 & echo $! > '" + (dir / "grandchild").string() + "'; echo $$ > '" + (dir / "child").string() +
              "'; while :; do sleep 1; done"};
}

// The helper program: starts the family tethered, then waits to be killed.
const bool helper_ran = [] {
  const char* dir = std::getenv(HELPER_VARIABLE);
  if (!dir) return false;
  ::unsetenv(HELPER_VARIABLE);
  auto child = platform::ChildProcess::start(family_command(dir), platform::Tether::program);
  if (!child) std::_Exit(3);
  while (true) ::pause();
}();

pid_t read_pid(const std::filesystem::path& file) {
  std::ifstream in(file);
  long pid = 0;
  return in >> pid ? static_cast<pid_t>(pid) : -1;
}

// The ids a family wrote, once both are there.
std::pair<pid_t, pid_t> family_ids(const std::filesystem::path& dir) {
  std::pair<pid_t, pid_t> ids{-1, -1};
  eventually(
      [&] {
        ids = {read_pid(dir / "child"), read_pid(dir / "grandchild")};
        return ids.first > 0 && ids.second > 0;
      },
      10s);
  return ids;
}

bool gone(pid_t pid) { return !platform::process_running(pid); }

TEST(TetheredChild, EndsWithItsGroupWhenTheProgramIsKilled) {
  TempDir dir;
  ::setenv(HELPER_VARIABLE, dir.path().c_str(), 1);
  auto program = platform::ChildProcess::start({std::filesystem::read_symlink("/proc/self/exe").string()});
  ::unsetenv(HELPER_VARIABLE);
  ASSERT_TRUE(program);
  const auto [child, grandchild] = family_ids(dir.path());
  ASSERT_GT(child, 0);
  ASSERT_GT(grandchild, 0);
  ASSERT_FALSE(gone(child));
  ASSERT_FALSE(gone(grandchild));

  ::kill(program->pid(), SIGKILL);
  EXPECT_TRUE(eventually([&] { return gone(child); }, 2s)) << "the child outlived the program";
  EXPECT_TRUE(eventually([&] { return gone(grandchild); }, 2s)) << "the child's group outlived the program";
}

TEST(TetheredChild, OutlivesTheThreadThatStartedItAndLeavesNoGuardWhenStopped) {
  TempDir dir;
  std::optional<platform::ChildProcess> child;
  std::thread([&] { child = platform::ChildProcess::start(family_command(dir.path()), platform::Tether::program); })
      .join();
  ASSERT_TRUE(child);
  const auto [pid, grandchild] = family_ids(dir.path());
  ASSERT_EQ(pid, child->pid());
  const pid_t guard = child->guard_pid();
  ASSERT_GT(guard, 0);
  // A parent-death signal bound to that thread would have come at once.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(child->running());
  EXPECT_FALSE(gone(grandchild));

  const auto began = std::chrono::steady_clock::now();
  child->stop(500ms);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
  EXPECT_TRUE(gone(pid));
  EXPECT_TRUE(eventually([&] { return gone(grandchild); }, 2s));
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(guard))) << "the guard was not reaped";
}

TEST(TetheredChild, AProgramThatCannotRunIsNotStarted) {
  EXPECT_FALSE(platform::ChildProcess::start({"/nonexistent/chromedriver"}, platform::Tether::program));
  EXPECT_FALSE(platform::ChildProcess::start({"no-such-program-on-path"}, platform::Tether::program));
}

std::string host_name() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

TEST(LeftoverBrowser, OnlyABrowserNamingExactlyTheFolderIsEnded) {
  struct Case {
    const char* name;
    std::string named_folder_suffix;  // appended to the profile folder in the process's command line
    bool other_host;
    bool ignores_sigterm;
    bool ended;
  };
  const std::vector<Case> cases = {
      {"the folder's own browser", "", false, false, true},
      {"a browser that ignores SIGTERM", "", false, true, true},
      {"a browser of a folder with the same beginning", "-other", false, false, false},
      {"a lock written on another host", "", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto folder = dir / "Profile#main";
    std::filesystem::create_directories(folder);
    const std::string loop = std::string(c.ignores_sigterm ? "trap '' TERM; " : "") + "while :; do sleep 1; done";
    auto browser = platform::ChildProcess::start(
        {"/bin/sh", "-c", loop, "--user-data-dir=" + folder.string() + c.named_folder_suffix});
    ASSERT_TRUE(browser);
    // Started and running its own program, as a browser left by an earlier run is.
    ASSERT_TRUE(eventually([&] { return platform::command_line(browser->pid()).size() == 4; }, 5s));
    const std::string host = c.other_host ? "elsewhere" : host_name();
    std::filesystem::create_symlink(host + "-" + std::to_string(browser->pid()), folder / "SingletonLock");

    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::end_browser_left_on(folder, 300ms), c.ended);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    EXPECT_EQ(gone(browser->pid()), c.ended);
  }
}

TEST(LeftoverBrowser, NoLockOrAnEndedHolderIsNothingToEnd) {
  TempDir dir;
  EXPECT_FALSE(platform::end_browser_left_on(dir.path()));
  std::filesystem::create_symlink(host_name() + "-999999999", dir / "SingletonLock");
  EXPECT_FALSE(platform::end_browser_left_on(dir.path()));
  EXPECT_FALSE(platform::browser_profile_in_use(dir.path()));
}

}  // namespace
