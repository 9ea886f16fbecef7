#pragma once
#include <memory>

#include "services/services.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET /api/bot/(start|stop|status) (services::BotService). Every answer:
// {"success": true, "bot_is_running": flag}. Another command fails the request (500).
class BotHandler : public BaseHandler {
 public:
  explicit BotHandler(const services::Services& services);

 private:
  void get(const ExchangePtr& exchange);

  std::shared_ptr<const services::BotService> bot_;
};

}  // namespace kiosdeck::webhandlers
