#pragma once
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// /api/profiles/?([0-9,]*): list, read, create, edit and delete profiles. The route's one argument
// is the key segment (empty when absent). Every method runs its work on the request worker pool;
// PATCH is announced to OPTIONS but not served (405).
class ProfilesHandler : public BaseHandler {
 public:
  ProfilesHandler();

 protected:
  void get(const ExchangePtr& exchange) override;
  void post(const ExchangePtr& exchange) override;
  void put(const ExchangePtr& exchange) override;
  void delete_(const ExchangePtr& exchange) override;
};

}  // namespace kiosdeck::webhandlers
