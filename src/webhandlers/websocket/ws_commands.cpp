/*
 * Handles the commands of one live-channel connection. reply_to parses the text with
 * parse_ws_command and returns the parser's reply, or looks the name up in find_command and runs
 * the command. It turns an exception into a logged warning and a fixed reply. execute writes that
 * reply to the connection while it still exists. echo builds its text from ws_argument_text for
 * each argument.
 */
#include "webhandlers/websocket/ws_commands.h"

#include <exception>

#include "helpers/json_output.h"
#include "prettylog/logger.h"
#include "webhandlers/websocket/ws_command_message.h"

namespace kiosdeck::webhandlers {

namespace {

using Command = std::string (*)(const WSCommands::Args&, const WSCommands::Kwargs&);

// A command name is looked up in this table alone.
Command find_command(std::string_view name) {
  // Any other name gives null, which reply_to answers with "Command Unknown!".
  if (name == "echo") return &WSCommands::echo;
  return nullptr;
}

}  // namespace

std::string ws_argument_text(const nlohmann::ordered_json& value) {
  // Strings are written without quotes; every other value goes through json_dumps.
  if (value.is_string()) return value.get<std::string>();
  return helpers::json_dumps(value);
}

// Positional arguments 1 and "a" with the named argument x=true give "echo(1, a, x=true)".
std::string WSCommands::echo(const Args& args, const Kwargs& kwargs) {
  std::string out = "echo(";
  // One flag spans both loops, so the first named argument is still preceded by ", " when
  // positional ones came before it.
  bool first = true;
  for (const auto& arg : args) {
    if (!first) out += ", ";
    first = false;
    out += ws_argument_text(arg);
  }
  for (const auto& [name, value] : kwargs) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += '=';
    out += ws_argument_text(value);
  }
  out += ')';
  return out;
}

std::string WSCommands::reply_to(std::string_view text) const {
  auto message = parse_ws_command(text);
  if (!message.call) return message.reply;
  // A missing name skips the lookup and counts as unknown.
  const Command command = message.call->name ? find_command(*message.call->name) : nullptr;
  if (command == nullptr) return "Command Unknown!";
  try {
    return command(message.call->args, message.call->kwargs);
  } catch (const std::exception& error) {
    // The exception's text is logged with its description, while the page only gets the fixed
    // reply.
    prettylog::root().log(prettylog::Level::WARNING, fmt::format("Failed to execute command: {}", error.what()),
                          prettylog::describe_exception(error));
    return "Failed to execute command!";
  }
}

void WSCommands::execute(std::string_view text) {
  std::string reply = reply_to(text);
  // When the connection has already gone, the reply is dropped without error.
  if (auto connection = ws.lock()) connection->write_message(std::move(reply));
}

}  // namespace kiosdeck::webhandlers
