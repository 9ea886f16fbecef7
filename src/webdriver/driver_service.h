#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace kiosdeck::webdriver {

// A ChromeDriver process listening on a free loopback port; stopped when destroyed, and ended with
// its browsers when the program ends in any other way (see platform::Tether::program).
class DriverService {
 public:
  // Starts the driver and waits until it answers /status. Throws WebDriverError, also when
  // `cancel` is set while it waits (the driver is ended then).
  static DriverService start(const std::filesystem::path& executable,
                             std::chrono::milliseconds ready_timeout = std::chrono::seconds(20),
                             const std::atomic<bool>* cancel = nullptr);
  DriverService(DriverService&&) noexcept = default;
  DriverService& operator=(DriverService&&) noexcept = default;

  const std::string& url() const { return url_; }  // http://127.0.0.1:<port>
  bool running() { return process_.running(); }
  // Ends the driver and the browsers it started: SIGTERM, then SIGKILL for what still runs after
  // `grace`, so it never waits on a hung browser for longer than that.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000)) { process_.stop(grace); }
  pid_t pid() const { return process_.pid(); }

 private:
  DriverService(platform::ChildProcess process, std::string url) : process_(std::move(process)), url_(std::move(url)) {}
  platform::ChildProcess process_;
  std::string url_;
};

}  // namespace kiosdeck::webdriver
