/*
 * Turns one page text into a WSCommandMessage. The text is parsed as JSON under a depth limit, and
 * a parse failure becomes an "Unknown Command: " reply. A value that is not an object holding
 * `command` gets a fixed reply. Otherwise `param` is spread into positional or named arguments.
 * When a call is returned, its reply is left empty.
 */
#include "webhandlers/websocket/ws_command_message.h"

#include "helpers/json_depth.h"
#include "helpers/json_truth.h"

namespace kiosdeck::webhandlers {

namespace {

using json = nlohmann::ordered_json;

// nlohmann's messages start with "[json.exception.parse_error.101] "; the page needs only the rest.
std::string describe(const std::exception& error) {
  std::string text = error.what();
  // rfind at position 0 is a prefix test; text without the prefix, or without a following "] ", is
  // kept whole.
  if (text.rfind("[json.exception.", 0) == 0) {
    const auto close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return text;
}

}  // namespace

WSCommandMessage parse_ws_command(std::string_view text) {
  WSCommandMessage message;
  json value;
  try {
    value = helpers::parse_json_limited<json>(text, WS_COMMAND_MAX_DEPTH);
  } catch (const helpers::JsonTooDeep&) {
    // Too deep nesting gets its own reply naming the limit rather than the parser's description.
    message.reply = "Unknown Command: nesting deeper than " + std::to_string(WS_COMMAND_MAX_DEPTH) + " levels";
    return message;
  } catch (const json::exception& error) {
    message.reply = "Unknown Command: " + describe(error);
    return message;
  }
  // For instance [1,2] or {"cmd":"echo"} get this reply, spelling included.
  if (!value.is_object() || !value.contains("command")) {
    message.reply = "Incorrect paramter!";
    return message;
  }
  WSCommandCall call;
  const json& command = value["command"];
  // A command that is not text, such as 5, leaves the name empty; the call is still returned and
  // reply_to answers it as unknown.
  if (command.is_string()) call.name = command.get<std::string>();
  const auto param_it = value.find("param");
  if (param_it != value.end() && !helpers::json_is_empty_or_false(*param_it)) {
    const json& param = *param_it;
    if (param.is_array()) {
      // {"command":"echo","param":[1,"a"]} gives the two arguments 1 and "a".
      call.args.assign(param.begin(), param.end());
    } else if (param.is_object()) {
      // ordered_json keeps members in their order in the text, so named arguments keep it too.
      for (const auto& [key, member] : param.items()) call.kwargs.emplace_back(key, member);
    } else {
      // "param":"hi" gives the single argument "hi".
      call.args.push_back(param);
    }
  }
  message.call = std::move(call);
  return message;
}

}  // namespace kiosdeck::webhandlers
