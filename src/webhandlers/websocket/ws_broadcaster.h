#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "httpserver/application.h"
#include "httpserver/periodic_timer.h"

namespace kiosdeck::webhandlers {

class WSHandler;

// The live channel's one per-process broadcaster: a queue of serialised live messages that any
// thread appends to, drained on the event loop every 100 ms, at most 100 messages per tick, to
// every connected page in the order the pages connected.
class WSBroadcaster {
 public:
  static constexpr std::chrono::milliseconds _periodic_callback_on{100};
  static constexpr std::size_t MESSAGES_PER_TICK = 100;

  // Creates the drain timer on `app`'s loop if there is none yet, and starts it if it is not
  // running; a further call changes nothing. Loop thread, or before the loop runs.
  static void initialize(httpserver::Application& app);

  // Any thread. Serialises {"action": ..., "data": ...} in the calling thread and appends it.
  static void add_action_message(std::string_view action, const nlohmann::ordered_json& data = nullptr);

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
  static std::size_t queued_count();

 private:
  struct State {
    // Guards _messages_queue only. A leaf lock held for one append or one batch take; never
    // while writing to a connection.
    std::mutex mutex;
    std::deque<std::string> _messages_queue;
    // Loop thread only: needs no lock.
    std::vector<std::shared_ptr<WSHandler>> _clients;
    // The application owns the timer; a weak handle never outlives its loop.
    std::weak_ptr<httpserver::PeriodicTimer> _periodic_callback;
  };
  static State& state();
};

}  // namespace kiosdeck::webhandlers
