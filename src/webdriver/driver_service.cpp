/*
 * Launches ChromeDriver on a free loopback port, tethered to this program, and polls its /status
 * until it answers 200 or the wait ends. Only then is the process handed to a DriverService; once
 * started, any other outcome stops the process and throws WebDriverError.
 */
#include "webdriver/driver_service.h"

#include <thread>

#include "httpclient/http_session.h"
#include "platform/ports.h"
#include "prettylog/logger.h"
#include "webdriver/webdriver_error.h"

namespace kiosdeck::webdriver {

DriverService DriverService::start(const std::filesystem::path& executable, std::chrono::milliseconds ready_timeout,
                                   const std::atomic<bool>* cancel) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(executable, ec))
    throw WebDriverError("", "'" + executable.filename().string() + "' executable needs to be in PATH.");
  // Zero means no port was found; the port goes on the driver's command line and into the service
  // URL.
  const int port = platform::free_loopback_port();
  if (port == 0) throw WebDriverError("", "no free loopback port for the driver");
  // Tethered: a killed or crashed program must not leave its driver, nor the browser the driver
  // started, running and holding the browser's profile folder.
  auto process = platform::ChildProcess::start(
      {std::filesystem::absolute(executable).string(), "--port=" + std::to_string(port), "--allowed-ips=127.0.0.1"},
      platform::Tether::program);
  if (!process) throw WebDriverError("", "Can not connect to the Service " + executable.string());
  const std::string url = "http://127.0.0.1:" + std::to_string(port);

  httpclient::SessionOptions options;
  options.connect_timeout = std::chrono::milliseconds(500);
  options.read_timeout = std::chrono::milliseconds(2000);
  httpclient::HttpSession probe(options);
  const auto deadline = std::chrono::steady_clock::now() + ready_timeout;
  // Polls every 50 ms, and a driver that has exited or a raised cancel flag ends the wait early.
  // Transport errors are swallowed because the driver may not be listening yet. The short probe
  // timeouts keep one attempt from using up the deadline.
  while (std::chrono::steady_clock::now() < deadline) {
    if (!process->running() || (cancel && cancel->load())) break;
    try {
      if (probe.get(url + "/status").status == 200) return DriverService(std::move(*process), url);
    } catch (const httpclient::TransportError&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Reached on timeout, exit or cancel alike, all with the same message.
  process->stop();
  throw WebDriverError("", "Can not connect to the Service " + executable.string());
}

}  // namespace kiosdeck::webdriver
