#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kiosdeck::livequeue {

// The live channel's one per-process queue of serialised live messages. Any thread appends (the
// bot's refreshes, the handlers, the auto-login job); the live channel's drain on the event loop
// takes them in order. It knows nothing of connections, so the domain modules can queue without
// linking the server.

// Any thread. Serialises {"action": ..., "data": ...} in the calling thread and appends it.
void add_action_message(std::string_view action, const nlohmann::ordered_json& data = nullptr);

// Any thread. The same with `data` already written in the web API's JSON form, so that a caller
// with a typed value builds no JSON tree for it.
void add_action_message_text(std::string_view action, std::string_view data_json);

// Any thread. Takes at most `limit` messages, oldest first, in one step.
std::vector<std::string> take_messages(std::size_t limit);

// Any thread.
std::size_t queued_count();

}  // namespace kiosdeck::livequeue
