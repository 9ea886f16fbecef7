#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kiosdeck::services {

// What a settings write did: each member's value read back, in the order given, and the refusals
// in the user's words (empty when every member was stored).
struct SettingsWrite {
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
  std::string refusal;
};

// The settings table as the page sees it: reads by key, writes with their checks, and the bot
// restart a new checker count needs. Holds nothing between calls; any thread but the event loop.
class SettingsService {
 public:
  static constexpr std::int64_t MIN_BOT_MULTIPLE_PROCESS = 1;
  static constexpr std::int64_t MAX_BOT_MULTIPLE_PROCESS = 50;

  // Each key trimmed, in the order of first appearance, once: {key: stored value or null}.
  nlohmann::ordered_json read(const std::vector<std::string>& keys) const;

  // Stores each member of `members` (a JSON object) in order; the settings table converts the typed
  // ones. A bot_multiple_process outside 1..50 is not stored (the other members are) and its
  // refusal names the range; a stored one restarts a running bot with the new count. A value the
  // table cannot take throws; members before it stay.
  SettingsWrite write(const nlohmann::ordered_json& members) const;
};

}  // namespace kiosdeck::services
