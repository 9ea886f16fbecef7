#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/json_depth.h"

namespace kiosdeck::webhandlers {

// A command a page sent over the live channel, with its arguments spread out by the
// parameter's JSON type.
struct WSCommandCall {
  std::optional<std::string> name;  // nothing when `command` is not a text
  std::vector<nlohmann::ordered_json> args;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> kwargs;
};

// Either a call, or the reply that ends the message there.
struct WSCommandMessage {
  std::optional<WSCommandCall> call;
  std::string reply;
};

// Reads one text message: JSON text (else "Unknown Command: " and the parser's description),
// an object with `command` (else "Incorrect paramter!"; a valid JSON value that is not an object
// is answered the same way) and the optional `param`:
// null, false, zero, "", [] and {} give no arguments; a non-empty array its elements in order;
// a non-empty object its members as named arguments; any other value is the one argument.
// Nesting deeper than MAX_DEPTH is refused as not readable.
WSCommandMessage parse_ws_command(std::string_view text);

inline constexpr int WS_COMMAND_MAX_DEPTH = helpers::JSON_MAX_DEPTH;

}  // namespace kiosdeck::webhandlers
