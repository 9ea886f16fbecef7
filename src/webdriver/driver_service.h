#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace kiosdeck::webdriver {

// A ChromeDriver process listening on a free loopback port; stopped when destroyed.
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
  void stop() { process_.stop(); }
  pid_t pid() const { return process_.pid(); }

 private:
  DriverService(platform::ChildProcess process, std::string url) : process_(std::move(process)), url_(std::move(url)) {}
  platform::ChildProcess process_;
  std::string url_;
};

}  // namespace kiosdeck::webdriver
