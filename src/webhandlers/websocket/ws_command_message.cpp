#include "webhandlers/websocket/ws_command_message.h"

namespace kiosdeck::webhandlers {

namespace {

using json = nlohmann::ordered_json;

bool is_empty_parameter(const json& param) {
  switch (param.type()) {
    case json::value_t::null: return true;
    case json::value_t::boolean: return !param.get<bool>();
    case json::value_t::number_integer: return param.get<std::int64_t>() == 0;
    case json::value_t::number_unsigned: return param.get<std::uint64_t>() == 0;
    case json::value_t::number_float: return param.get<double>() == 0.0;
    case json::value_t::string: return param.get_ref<const std::string&>().empty();
    case json::value_t::array:
    case json::value_t::object: return param.empty();
    default: return false;
  }
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; the page needs only the rest.
std::string describe(const std::exception& error) {
  std::string text = error.what();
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
    bool too_deep = false;
    const json::parser_callback_t guard = [&too_deep](int depth, json::parse_event_t, json&) {
      if (depth > WS_COMMAND_MAX_DEPTH) too_deep = true;
      return !too_deep;
    };
    value = json::parse(text.begin(), text.end(), guard);
    if (too_deep) {
      message.reply = "Unknown Command: nesting deeper than " + std::to_string(WS_COMMAND_MAX_DEPTH) + " levels";
      return message;
    }
  } catch (const json::exception& error) {
    message.reply = "Unknown Command: " + describe(error);
    return message;
  }
  if (!value.is_object() || !value.contains("command")) {
    message.reply = "Incorrect paramter!";
    return message;
  }
  WSCommandCall call;
  const json& command = value["command"];
  if (command.is_string()) call.name = command.get<std::string>();
  const auto param_it = value.find("param");
  if (param_it != value.end() && !is_empty_parameter(*param_it)) {
    const json& param = *param_it;
    if (param.is_array()) {
      call.args.assign(param.begin(), param.end());
    } else if (param.is_object()) {
      for (const auto& [key, member] : param.items()) call.kwargs.emplace_back(key, member);
    } else {
      call.args.push_back(param);
    }
  }
  message.call = std::move(call);
  return message;
}

}  // namespace kiosdeck::webhandlers
