#pragma once
#include <atomic>
#include <functional>
#include <memory>

#include "httpserver/request.h"
#include "httpserver/response.h"

namespace kiosdeck::httpserver {

class LoopHandle;

namespace detail {
// The connection side of an exchange; implemented by the server. Loop thread only.
class AnswerSink {
 public:
  virtual ~AnswerSink() = default;
  virtual void send_answer(Response response) = 0;
};
}  // namespace detail

// One request and the promise of its answer. Handlers may keep it and hand it to other threads;
// it never exposes the connection: the answer value travels to the loop, which sends it.
class Exchange {
 public:
  Exchange(Request request, std::weak_ptr<detail::AnswerSink> sink, std::shared_ptr<LoopHandle> loop);
  // An exchange that was never answered is answered with the 500 page (and logged).
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  const Request& request() const { return request_; }

  // Any thread; the first call wins, later ones are ignored. From another thread the answer is
  // posted to the loop; if the client has gone meanwhile, it is dropped.
  void finish(Response response);
  bool finished() const { return finished_.load(); }

  // Runs `fn` on the loop thread (for handlers that resume there). False when the loop is gone.
  bool post_to_loop(std::function<void()> fn);
  bool on_loop_thread() const;

 private:
  Request request_;
  std::weak_ptr<detail::AnswerSink> sink_;
  std::shared_ptr<LoopHandle> loop_;
  std::atomic<bool> finished_{false};
};

}  // namespace kiosdeck::httpserver
