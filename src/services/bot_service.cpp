/*
 * Forwards each BotService call to botengine::BotControl, handing start the shared refresher; each
 * returns BotControl's flag unchanged.
 */
#include "services/bot_service.h"

#include "botengine/bot_control.h"

namespace kiosdeck::services {

bool BotService::start() const { return botengine::BotControl::start(refresher_); }
bool BotService::stop() const { return botengine::BotControl::stop(); }
bool BotService::status() const { return botengine::BotControl::status(); }

}  // namespace kiosdeck::services
