/*
 * Keeps one process-wide first-in, first-out list of serialised live messages behind a mutex. Both
 * add functions build the message text before they lock, then append it. take_messages moves a
 * batch out from the front in one locked step.
 */
#include "livequeue/live_queue.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include "helpers/json_output.h"

namespace kiosdeck::livequeue {
namespace {

struct Queue {
  // Guards messages only. A leaf lock held for one append or one batch take; never while writing
  // to a connection.
  std::mutex mutex;
  std::deque<std::string> messages;
};

Queue& queue() {
  // A function-local static is constructed once, and its first use is thread-safe.
  static Queue instance;
  return instance;
}

void append(std::string text) {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  q.messages.push_back(std::move(text));
}

}  // namespace

void add_action_message(std::string_view action, const nlohmann::ordered_json& data) {
  nlohmann::ordered_json message = nlohmann::ordered_json::object();
  message["action"] = std::string(action);
  message["data"] = data;
  append(helpers::json_dumps(message));
}

void add_action_message_text(std::string_view action, std::string_view data_json) {
  // data_json goes in unchecked and unchanged, so the caller must pass valid JSON.
  std::string text = "{\"action\": ";
  text.reserve(text.size() + action.size() + data_json.size() + 16);
  helpers::json_quote_to(action, text);
  text += ", \"data\": ";
  text += data_json;
  text += '}';
  append(std::move(text));
}

std::vector<std::string> take_messages(std::size_t limit) {
  auto& q = queue();
  std::vector<std::string> batch;
  std::lock_guard lock(q.mutex);
  // A limit of 0, or an empty queue, gives an empty batch.
  const std::size_t n = std::min(limit, q.messages.size());
  batch.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    batch.push_back(std::move(q.messages.front()));
    q.messages.pop_front();
  }
  return batch;
}

std::size_t queued_count() {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  return q.messages.size();
}

}  // namespace kiosdeck::livequeue
