#include "webhandlers/websocket/ws_broadcaster.h"

#include <algorithm>

#include "helpers/json_output.h"
#include "prettylog/logger.h"
#include "webhandlers/websocket/ws_handler.h"

namespace kiosdeck::webhandlers {

WSBroadcaster::State& WSBroadcaster::state() {
  static State instance;
  return instance;
}

void WSBroadcaster::initialize(httpserver::Application& app) {
  auto& s = state();
  auto timer = s._periodic_callback.lock();
  if (!timer) {
    timer = app.add_periodic_timer(_periodic_callback_on, [] { send_broadcast_queue(); });
    timer->stop();  // started below, with its log line
    s._periodic_callback = timer;
    prettylog::root().debug("WSBroadcaster._periodic_callback: initialized");
  }
  if (!timer->is_running()) {
    timer->start();
    prettylog::root().debug("WSBroadcaster._periodic_callback: start");
  }
}

void WSBroadcaster::add_action_message(std::string_view action, const nlohmann::ordered_json& data) {
  nlohmann::ordered_json message = nlohmann::ordered_json::object();
  message["action"] = std::string(action);
  message["data"] = data;
  std::string text = helpers::json_dumps(message);
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s._messages_queue.push_back(std::move(text));
}

std::size_t WSBroadcaster::send_broadcast_queue() {
  auto& s = state();
  std::vector<std::string> batch;
  {
    std::lock_guard lock(s.mutex);
    const std::size_t n = std::min(MESSAGES_PER_TICK, s._messages_queue.size());
    batch.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      batch.push_back(std::move(s._messages_queue.front()));
      s._messages_queue.pop_front();
    }
  }
  for (auto& text : batch) send_broadcast(std::make_shared<const std::string>(std::move(text)));
  return batch.size();
}

void WSBroadcaster::send_broadcast(const std::shared_ptr<const std::string>& text) {
  // By index: should a write ever drop a page from the list, the loop stays in bounds.
  const auto& clients = state()._clients;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const auto client = clients[i];
    client->write_message(text);
  }
}

void WSBroadcaster::add_client(std::shared_ptr<WSHandler> client) { state()._clients.push_back(std::move(client)); }

void WSBroadcaster::remove_client(const WSHandler* client) {
  std::erase_if(state()._clients, [client](const auto& c) { return c.get() == client; });
}

std::size_t WSBroadcaster::client_count() { return state()._clients.size(); }

std::size_t WSBroadcaster::queued_count() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s._messages_queue.size();
}

}  // namespace kiosdeck::webhandlers
