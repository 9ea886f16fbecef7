#pragma once
#include <memory>

#include "services/services.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// /api/proxies/?([0-9]*)(/test)? (services::ProxyService): every profile's proxy (GET without a
// key) {"success": true, "data": {"proxies": {"<id>": "<masked>", ...}}}, one profile's proxy
// (GET, PUT with {"proxy": "<text>"}) {"success": true, "data": {"proxy": "<masked>"}}, and the test
// of that proxy against the address echo (GET .../test) {"success": true, "data": {"ip", "ms"}};
// failures {"success": false, "message": ...}. A PUT body that is not a JSON object fails the
// request (500); PUT .../test answers 405.
class ProxiesHandler : public BaseHandler {
 public:
  explicit ProxiesHandler(const services::Services& services);

 private:
  void get(const ExchangePtr& exchange);
  void put(const ExchangePtr& exchange);

  std::shared_ptr<const services::ProxyService> proxies_;
};

}  // namespace kiosdeck::webhandlers
