#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "httpserver/websocket.h"

namespace kiosdeck::webhandlers {

// The commands one live-channel connection accepts. Replies go to that connection alone.
// The command table is fixed: `echo` is its only entry.
class WSCommands {
 public:
  using Args = std::vector<nlohmann::ordered_json>;
  using Kwargs = std::vector<std::pair<std::string, nlohmann::ordered_json>>;

  explicit WSCommands(std::weak_ptr<httpserver::WebSocketConnection> ws) : ws(std::move(ws)) {}

  // Handles one text the page sent and writes the reply to `ws` (loop thread).
  void execute(std::string_view text);
  // The reply `execute` writes, without writing it.
  std::string reply_to(std::string_view text) const;

  // "echo(%s)": positional arguments' texts, then name=value of the named ones, joined by ", ".
  // Texts stand unquoted, integers in decimal, other numbers in their shortest form that reads
  // back the same (1.1, 7.0); true, false, null, arrays and objects in the API's JSON form.
  static std::string echo(const Args& args, const Kwargs& kwargs);

  std::weak_ptr<httpserver::WebSocketConnection> ws;
};

// The text an echo argument stands for (see WSCommands::echo).
std::string ws_argument_text(const nlohmann::ordered_json& value);

}  // namespace kiosdeck::webhandlers
