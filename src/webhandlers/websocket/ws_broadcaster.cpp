/*
 * Keeps one process-wide state: the connected WSHandler clients and a weak handle to the drain
 * timer. initialize creates the timer on the application's loop and starts it, and each tick
 * send_broadcast_queue takes a batch from livequeue and passes every message to every client.
 * WSHandler adds itself on open and removes itself on close, all on the loop thread. Messages sit
 * in the queue until initialize has started the timer.
 */
#include "webhandlers/websocket/ws_broadcaster.h"

#include <algorithm>

#include "prettylog/logger.h"
#include "webhandlers/websocket/ws_handler.h"

namespace kiosdeck::webhandlers {

// A function-local static is created on first use, and the language makes that first
// initialisation thread-safe.
WSBroadcaster::State& WSBroadcaster::state() {
  static State instance;
  return instance;
}

void WSBroadcaster::initialize(httpserver::Application& app) {
  auto& s = state();
  // An expired handle means no timer exists yet, or the application dropped it, so a new one is
  // made.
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

std::size_t WSBroadcaster::send_broadcast_queue() {
  std::vector<std::string> batch = livequeue::take_messages(MESSAGES_PER_TICK);
  // Each message becomes one shared string, so every client writes the same buffer without a copy
  // per page.
  for (auto& text : batch) send_broadcast(std::make_shared<const std::string>(std::move(text)));
  return batch.size();
}

void WSBroadcaster::send_broadcast(const std::shared_ptr<const std::string>& text) {
  // By index: should a write ever drop a page from the list, the loop stays in bounds.
  const auto& clients = state()._clients;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    // The copied shared_ptr keeps the client alive for the length of its write, even if it leaves
    // the list meanwhile.
    const auto client = clients[i];
    client->write_message(text);
  }
}

void WSBroadcaster::add_client(std::shared_ptr<WSHandler> client) { state()._clients.push_back(std::move(client)); }

void WSBroadcaster::remove_client(const WSHandler* client) {
  // Matched by raw pointer, as on_close passes `this`; a pointer not in the list changes nothing.
  std::erase_if(state()._clients, [client](const auto& c) { return c.get() == client; });
}

std::size_t WSBroadcaster::client_count() { return state()._clients.size(); }

}  // namespace kiosdeck::webhandlers
