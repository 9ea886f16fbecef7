#pragma once
#include <chrono>
#include <string>

namespace kiosdeck::botengine {

// Local time as the bot's pass lines show it: "Tue Sep 14 08:30:05 2021" (the day padded to two
// places with a space).
std::string pass_time_text();

// A pause as "--- Delaying %s seconds" shows it: "3" for three seconds, "0.25" for a quarter.
std::string seconds_text(std::chrono::milliseconds delay);

}  // namespace kiosdeck::botengine
