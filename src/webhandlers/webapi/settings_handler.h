#pragma once
#include <memory>

#include "services/services.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET and PUT /api/settings (services::SettingsService).
//
// GET ?keys=a&keys=b: {"success": true, "settings": {key: stored value or null}}, each key
// trimmed, in the order of first appearance, once.
//
// PUT with a JSON object: {"success": true, "settings": {key: value read back}}; when a member was
// refused, {"success": false, "message": the refusals, "settings": ...}. A body that is not an
// object, or a value the table cannot take, fails the request (500); members before it stay.
class SettingsHandler : public BaseHandler {
 public:
  explicit SettingsHandler(const services::Services& services);

 private:
  void get(const ExchangePtr& exchange);
  void put(const ExchangePtr& exchange);

  std::shared_ptr<const services::SettingsService> settings_;
};

}  // namespace kiosdeck::webhandlers
