/*
 * Formats the bot's pass timestamps and pause lengths as text for its log lines.
 */
#include "botengine/bot_clock.h"

#include <fmt/format.h>

#include "configs/constants.h"

namespace kiosdeck::botengine {

std::string pass_time_text() { return configs::get_time_now("%a %b %e %H:%M:%S %Y"); }

std::string seconds_text(std::chrono::milliseconds delay) {
  if (delay.count() % 1000 == 0) return fmt::format("{}", delay.count() / 1000);
  // Example: 1250 ms is not a whole second, so {:g} prints 1.25.
  return fmt::format("{:g}", static_cast<double>(delay.count()) / 1000.0);
}

}  // namespace kiosdeck::botengine
