#pragma once
#include <functional>
#include <mutex>

#include <boost/asio/io_context.hpp>

namespace kiosdeck::httpserver {

// Lets other threads hand work to the event loop only while the loop exists: a worker that
// finishes after the application was destroyed posts into nothing instead of freed memory.
class LoopHandle {
 public:
  explicit LoopHandle(boost::asio::io_context& io) : io_(&io) {}

  // Any thread. False when the loop is gone (the function is dropped).
  bool post(std::function<void()> fn);
  bool on_loop_thread() const;
  // Called by the application before its loop is destroyed.
  void detach();

 private:
  // Guards io_ (null once detached). A leaf lock, held only for the post itself.
  mutable std::mutex mutex_;
  boost::asio::io_context* io_;
};

}  // namespace kiosdeck::httpserver
