// Feeds arbitrary texts to the live channel's command handling: every text must get one of the
// channel's replies, never a crash, and echo replies must stay within the reply forms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "helpers/json_output.h"
#include "webhandlers/websocket/ws_command_message.h"
#include "webhandlers/websocket/ws_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kiosdeck::webhandlers;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const WSCommands commands{{}};
  const std::string reply = commands.reply_to(text);
  const bool known = reply.rfind("echo(", 0) == 0 || reply.rfind("Unknown Command: ", 0) == 0 ||
                     reply == "Incorrect paramter!" || reply == "Command Unknown!" ||
                     reply == "Failed to execute command!";
  if (!known) std::abort();

  const auto message = parse_ws_command(text);
  if (message.call) {
    for (const auto& arg : message.call->args) {
      for (unsigned char c : kiosdeck::helpers::json_dumps(arg)) {
        if (c >= 0x80) std::abort();  // the API's JSON form is pure ASCII
      }
    }
  }
  return 0;
}
