// The table of open browsers against Debian's Chromium and ChromeDriver: concurrent openings of one
// process id open one browser on its folder, and a browser that hangs holds no lock of the table,
// so lookups of other ids and the driver's stop go on meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "configs/constants.h"
#include "platform/proc_table.h"
#include "process/process_table.h"
#include "support/temp_dir.h"
#include "support/test_browser.h"

using namespace kiosdeck;
using namespace kiosdeck::testing;
using namespace std::chrono_literals;

namespace {

class ProcessTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = std::make_unique<TempDir>();
    extra_args_ = std::make_unique<ScopedEnv>(process::EXTRA_ARGS_VARIABLE, std::string(TEST_BROWSER_ARGS));
    configs::Constants c = configs::build_constants();
    c.CHROME_PROFILES_DIR = temp_->path() / "Chrome";
    c.CHROMEDRIVER_PATH = "/usr/bin/chromedriver";
    c.CHROME_BINARY = "/usr/bin/chromium";
    configs::set_constants(c);
  }
  static void TearDownTestSuite() {
    process::stop_service();
    extra_args_.reset();
    temp_.reset();
  }
  void TearDown() override { process::stop_service(); }

  // Browser main processes (not their helpers, which carry --type) started on the folder of `id`.
  static std::size_t browsers_on(const std::string& id) {
    const std::string argument = "--user-data-dir=" + (configs::constants().CHROME_PROFILES_DIR / id).string();
    std::size_t n = 0;
    for (const pid_t pid : platform::all_processes()) {
      if (!platform::process_running(pid)) continue;
      const auto args = platform::command_line(pid);
      const bool on_folder = std::find(args.begin(), args.end(), argument) != args.end();
      const bool helper = std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--type=", 0) == 0; });
      n += on_folder && !helper ? 1 : 0;
    }
    return n;
  }

  static std::unique_ptr<TempDir> temp_;
  static std::unique_ptr<ScopedEnv> extra_args_;
};
std::unique_ptr<TempDir> ProcessTable::temp_;
std::unique_ptr<ScopedEnv> ProcessTable::extra_args_;

TEST_F(ProcessTable, ConcurrentOpeningsOfOneIdOpenOneBrowser) {
  constexpr int CALLERS = 3;
  std::vector<std::future<std::shared_ptr<process::ProcessItem>>> opened;
  for (int i = 0; i < CALLERS; ++i)
    opened.push_back(std::async(std::launch::async, [] { return process::create_process("Profile#main"); }));
  std::vector<std::shared_ptr<process::ProcessItem>> items;
  for (auto& f : opened) items.push_back(f.get());
  ASSERT_NE(items.front(), nullptr);
  for (const auto& item : items) EXPECT_EQ(item, items.front());
  EXPECT_EQ(browsers_on("Profile#main"), 1u);
  EXPECT_EQ(process::get_process("Profile#main"), items.front());
}

TEST_F(ProcessTable, AHungBrowserHoldsNoLockOfTheTable) {
  auto window = process::create_process("Profile#main");
  ASSERT_TRUE(window);
  // Shortly after this command has answered, the page's script never returns.
  window->driver().execute_script("setTimeout(function () { while (true) {} }, 50); return 1;");

  // A lookup of the window asks the busy page and waits on it (once the page has become busy).
  std::future<std::shared_ptr<process::ProcessItem>> lookup;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  do {
    lookup = std::async(std::launch::async, [] { return process::get_process("Profile#main"); });
  } while (lookup.wait_for(500ms) == std::future_status::ready && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(lookup.wait_for(0ms), std::future_status::timeout) << "the page never became busy";

  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(process::get_process("Profile#other"), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s) << "a lookup waited for the busy window";

  // The driver stops, in bounded time, under the waiting lookup; the lookup then ends too.
  began = std::chrono::steady_clock::now();
  EXPECT_TRUE(process::stop_service());
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
  ASSERT_EQ(lookup.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(lookup.get(), nullptr);
  EXPECT_EQ(browsers_on("Profile#main"), 0u);
}

}  // namespace
