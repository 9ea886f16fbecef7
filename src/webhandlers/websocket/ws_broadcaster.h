#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "httpserver/application.h"
#include "livequeue/live_queue.h"
#include "httpserver/periodic_timer.h"

namespace kiosdeck::webhandlers {

class WSHandler;

// The live channel's one per-process broadcaster: drains the live-message queue
// (livequeue::add_action_message) on the event loop every 100 ms, at most 100 messages per tick,
// to every connected page in the order the pages connected.
class WSBroadcaster {
 public:
  static constexpr std::chrono::milliseconds _periodic_callback_on{100};
  static constexpr std::size_t MESSAGES_PER_TICK = 100;

  // Creates the drain timer on `app`'s loop if there is none yet, and starts it if it is not
  // running; a further call changes nothing. Loop thread, or before the loop runs.
  static void initialize(httpserver::Application& app);

  // Any thread. The live-message queue's append (livequeue::add_action_message).
  static void add_action_message(std::string_view action, const nlohmann::ordered_json& data = nullptr) {
    livequeue::add_action_message(action, data);
  }

  // The drain tick (loop thread): takes at most 100 messages, oldest first, in one step, and
  // writes each to every client. Returns how many it took; with no client they are gone.
  static std::size_t send_broadcast_queue();
  // Loop thread: one text to every client, in list order.
  static void send_broadcast(const std::shared_ptr<const std::string>& text);

  // Loop thread.
  static void add_client(std::shared_ptr<WSHandler> client);
  static void remove_client(const WSHandler* client);
  static std::size_t client_count();
  // Any thread.
  static std::size_t queued_count() { return livequeue::queued_count(); }

 private:
  struct State {
    // Loop thread only: needs no lock.
    std::vector<std::shared_ptr<WSHandler>> _clients;
    // The application owns the timer; a weak handle never outlives its loop.
    std::weak_ptr<httpserver::PeriodicTimer> _periodic_callback;
  };
  static State& state();
};

}  // namespace kiosdeck::webhandlers
