#pragma once

namespace kiosdeck::services {

// The bot: start, stop and read whether it runs (botengine::BotControl serialises the commands).
// start and stop queue BOT_STATUS_CHANGED with the flag; status queues nothing. Each gives whether
// the bot runs afterwards.
class BotService {
 public:
  bool start() const;
  bool stop() const;
  bool status() const;
};

}  // namespace kiosdeck::services
