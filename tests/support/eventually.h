#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace kiosdeck::testing {

// Polls `done` until it holds or `limit` passes; for states reached on other threads or in other
// processes.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace kiosdeck::testing
