/*
 * Runs a tick callback on the io_context at a fixed period using one steady_timer. start() stamps
 * the first deadline and schedules, each completed wait calls the tick and then reschedules
 * itself, and stop() cancels the timer. Every start and stop bumps the generation, so a wait armed
 * before them returns without ticking.
 */
#include "httpserver/periodic_timer.h"

#include <exception>

#include "prettylog/logger.h"

namespace kiosdeck::httpserver {

PeriodicTimer::PeriodicTimer(boost::asio::io_context& io, std::chrono::milliseconds period,
                             std::function<void()> tick)
    : timer_(io), period_(period.count() > 0 ? period : std::chrono::milliseconds(1)), tick_(std::move(tick)) {}

void PeriodicTimer::start() {
  if (running_) return;
  running_ = true;
  ++generation_;
  next_ = std::chrono::steady_clock::now() + period_;
  schedule();
}

void PeriodicTimer::stop() {
  if (!running_) return;
  running_ = false;
  ++generation_;
  timer_.cancel();
}

void PeriodicTimer::schedule() {
  timer_.expires_at(next_);
  timer_.async_wait([weak = weak_from_this(), generation = generation_](const boost::system::error_code& ec) {
    auto self = weak.lock();
    if (!self || ec || !self->running_ || generation != self->generation_) return;
    try {
      self->tick_();
    } catch (const std::exception& error) {
      prettylog::get_logger("httpserver.general").exception(error, "Exception in periodic timer");
    }
    if (!self->running_ || generation != self->generation_) return;
    const auto now = std::chrono::steady_clock::now();
    self->next_ += self->period_;
    if (self->next_ <= now) {
      // E.g. period 100 ms with next_ 250 ms behind now: behind = 250/100 + 1 = 3, so next_ moves
      // 300 ms on to 50 ms in the future and the missed ticks are skipped.
      const auto behind = (now - self->next_) / self->period_ + 1;
      self->next_ += behind * self->period_;
    }
    self->schedule();
  });
}

}  // namespace kiosdeck::httpserver
