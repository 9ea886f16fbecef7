#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace kiosdeck::httpserver {

// Calls `tick` on the event loop every `period`. A tick that runs late does not cause a burst:
// missed periods are skipped. A tick that throws is logged and the timer goes on.
// start(), stop() and is_running() belong to the loop thread (or to set-up before the loop runs).
class PeriodicTimer : public std::enable_shared_from_this<PeriodicTimer> {
 public:
  PeriodicTimer(boost::asio::io_context& io, std::chrono::milliseconds period, std::function<void()> tick);

  void start();
  void stop();
  bool is_running() const { return running_; }
  std::chrono::milliseconds period() const { return period_; }

 private:
  void schedule();

  boost::asio::steady_timer timer_;
  std::chrono::milliseconds period_;
  std::function<void()> tick_;
  std::chrono::steady_clock::time_point next_{};
  bool running_ = false;
  // Bumped by every start/stop so a wait scheduled before them is ignored.
  unsigned generation_ = 0;
};

}  // namespace kiosdeck::httpserver
