#pragma once
#include <memory>

#include "monitor/profile_refresher.h"

namespace kiosdeck::services {

// The bot: start, stop and read whether it runs (botengine::BotControl serialises the commands).
// start and stop queue BOT_STATUS_CHANGED with the flag; status queues nothing. Each gives whether
// the bot runs afterwards. A start hands the bot `refresher`, through which its passes refresh
// (pages hear of each refreshed profile) and save.
class BotService {
 public:
  explicit BotService(std::shared_ptr<const monitor::ProfileRefresher> refresher) : refresher_(std::move(refresher)) {}

  bool start() const;
  bool stop() const;
  bool status() const;

 private:
  std::shared_ptr<const monitor::ProfileRefresher> refresher_;
};

}  // namespace kiosdeck::services
