/*
 * Checks the platform layer against the real system: finding one browser executable on PATH, the
 * fallbacks for the data and temp folders, running a program with its output captured, and
 * stopping a child when its handle goes away. TempDir supplies folders, and ScopedEnv sets
 * variables within a block, or unsets them when given nullptr.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/executables.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "support/temp_dir.h"

using namespace kiosdeck;
using kiosdeck::testing::ScopedEnv;
using kiosdeck::testing::TempDir;

namespace {

void make_executable(const std::filesystem::path& file) {
  std::ofstream(file) << "#!/bin/sh\necho hi\n";
  // owner_all gives the owner read, write and execute, so the script counts as executable.
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

}  // namespace

TEST(LocateChrome, ExactlyOneDistinctExecutable) {
  TempDir a, b;
  const std::string_view names[] = {"chromium", "google-chrome"};
  {
    ScopedEnv path("PATH", a.path().string() + ":" + b.path().string());
    EXPECT_EQ(platform::locate_unique(names), std::nullopt);  // none
    make_executable(a / "chromium");
    EXPECT_EQ(platform::locate_unique(names), a / "chromium");
    // The same file under another name or in another folder of PATH is still one browser.
    std::filesystem::create_symlink(a / "chromium", b / "google-chrome");
    std::filesystem::create_symlink(a / "chromium", b / "chromium");
    EXPECT_EQ(platform::locate_unique(names), a / "chromium");
    std::filesystem::remove(b / "google-chrome");
    make_executable(b / "google-chrome");  // a second, different browser
    // Two different files mean there is no single answer.
    EXPECT_EQ(platform::locate_unique(names), std::nullopt);
  }
}

TEST(Folders, FallBackWhenVariablesAreUnset) {
  ScopedEnv no_appdata("APPDATA", nullptr), no_xdg("XDG_DATA_HOME", nullptr), home("HOME", std::string("/home/seller")),
      no_temp("TEMP", nullptr), no_tmpdir("TMPDIR", nullptr);
  EXPECT_EQ(platform::app_data_folder(), "/home/seller/.local/share");
  EXPECT_EQ(platform::temp_folder(), "/tmp");
}

TEST(RunAndCapture, ArgumentsAreNeverInterpretedByAShell) {
  // printf reuses its format for each argument; a shell would have substituted $(id) and run echo
  // x.
  auto r = platform::run_and_capture({"printf", "%s|", "a b", "$(id)", "; echo x"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "a b|$(id)|; echo x|");

  auto both = platform::run_and_capture({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(both.exit_code, 3);
  // Standard error lands in the same output, and exit code 3 comes back unchanged.
  EXPECT_EQ(both.output, "out\nerr\n");

  EXPECT_FALSE(platform::run_and_capture({"/nonexistent/program"}).started);

  auto slow = platform::run_and_capture({"sleep", "10"}, std::chrono::milliseconds(200));
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(slow.exit_code, -1);
}

TEST(ChildProcess, StoppedWhenDestroyed) {
  pid_t pid = -1;
  {
    auto child = platform::ChildProcess::start({"sleep", "30"});
    ASSERT_TRUE(child);
    pid = child->pid();
    EXPECT_TRUE(child->running());
  }
  EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped
}
