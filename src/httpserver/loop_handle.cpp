/*
 * Holds a nullable pointer to the event loop behind a mutex. post and the thread check act only
 * while it is set, and detach clears it.
 */
#include "httpserver/loop_handle.h"

#include <boost/asio/post.hpp>

namespace kiosdeck::httpserver {

bool LoopHandle::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (io_ == nullptr) return false;
  boost::asio::post(*io_, std::move(fn));
  return true;
}

bool LoopHandle::on_loop_thread() const {
  std::lock_guard lock(mutex_);
  return io_ != nullptr && io_->get_executor().running_in_this_thread();
}

void LoopHandle::detach() {
  std::lock_guard lock(mutex_);
  io_ = nullptr;
}

}  // namespace kiosdeck::httpserver
