#pragma once
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// /api/proxies/?([0-9]*)(/test)?: every profile's proxy (GET without a key), one profile's proxy
// (GET, PUT), and the test of that proxy against the address echo (GET .../test). The work runs on
// the request worker pool.
class ProxiesHandler : public BaseHandler {
 public:
  ProxiesHandler();

 protected:
  void get(const ExchangePtr& exchange) override;
  void put(const ExchangePtr& exchange) override;
};

}  // namespace kiosdeck::webhandlers
