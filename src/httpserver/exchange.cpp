/*
 * Carries one request to its handler and the answer back to the connection. finish() marks the
 * exchange answered exactly once, then hands the answer straight to the sink on the loop thread or
 * posts it through the loop handle from any other thread. The destructor answers 500 when no
 * finish came.
 */
#include "httpserver/exchange.h"

#include "httpserver/loop_handle.h"
#include "prettylog/logger.h"

namespace kiosdeck::httpserver {

Exchange::Exchange(Request request, std::weak_ptr<detail::AnswerSink> sink, std::shared_ptr<LoopHandle> loop)
    : request_(std::move(request)), sink_(std::move(sink)), loop_(std::move(loop)) {}

Exchange::~Exchange() {
  if (finished_.load()) return;
  prettylog::get_logger("httpserver.application")
      .error("Request ended without an answer: {} {}", request_.method, request_.target);
  finish(error_page(500));
}

void Exchange::finish(Response response) {
  // exchange() returns the previous flag atomically, so only the first caller across all threads
  // goes on to deliver an answer.
  if (finished_.exchange(true)) return;
  if (loop_ && loop_->on_loop_thread()) {
    if (auto sink = sink_.lock()) sink->send_answer(std::move(response));
    return;
  }
  if (!loop_) return;
  // The sink is captured weakly, so a connection that closed before the post ran simply drops the
  // answer.
  loop_->post([sink = sink_, response = std::move(response)]() mutable {
    if (auto target = sink.lock()) target->send_answer(std::move(response));
  });
}

bool Exchange::post_to_loop(std::function<void()> fn) { return loop_ && loop_->post(std::move(fn)); }

bool Exchange::on_loop_thread() const { return loop_ && loop_->on_loop_thread(); }

}  // namespace kiosdeck::httpserver
