#pragma once
// One headless Chromium behind a ProcessItem, for the log-in flow tests, with the lines of its
// process log collected and the diagnostic log written to a file of the test's own.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "prettylog/setup.h"
#include "process/process_item.h"
#include "support/temp_dir.h"
#include "support/test_browser.h"

namespace kiosdeck::automation::testing {

class TestWindow {
 public:
  using Line = std::pair<std::string, std::string>;  // type, message

  TestWindow() {
    process = std::make_shared<process::ProcessItem>(
        "Profile#test", webdriver::Session::create(service_.url(), webdriver::chrome_capabilities(
                                                                       kiosdeck::testing::test_chrome_options())));
    process->logger().set_handler(process::ProcessLogger::make_handler([this](const process::ProcessLogRecord& record) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(record.type, record.message);
    }));
    prettylog::setup_logging(log_file(), prettylog::Level::DEBUG, false);
  }
  ~TestWindow() {
    prettylog::shutdown_logging();
    process.reset();  // the browser quits before its driver stops
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  std::filesystem::path log_file() const { return folder_.path() / "kiosdeck.log"; }
  std::string diagnostic_log() const { return kiosdeck::testing::read_file(log_file()); }

 private:
  kiosdeck::testing::TempDir folder_;
  webdriver::DriverService service_ = webdriver::DriverService::start("/usr/bin/chromedriver");

 public:
  std::shared_ptr<process::ProcessItem> process;

 private:
  mutable std::mutex mutex_;  // guards lines_; the handler runs on the flow's thread
  std::vector<Line> lines_;
};

}  // namespace kiosdeck::automation::testing
