#pragma once
#include <memory>

#include "services/services.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// /api/profiles/?([0-9,]*): list, read, create, edit and delete profiles (services::ProfileService).
// The route's one argument is the key segment (empty when absent). Every method runs its work on
// the request worker pool; PATCH is announced to OPTIONS but not served (405).
//
// GET: every row (a list), or the row the key names (null when none). POST and PUT: the row as
// stored (PUT: null when the key names no row). DELETE: {"success": true, "deleted_ids": [...]},
// {"success": false, "message": "Id are required!"} without a key. A body that is not a JSON
// object fails the request (500).
class ProfilesHandler : public BaseHandler {
 public:
  explicit ProfilesHandler(const services::Services& services);

 private:
  void get(const ExchangePtr& exchange);
  void post(const ExchangePtr& exchange);
  void put(const ExchangePtr& exchange);
  void delete_(const ExchangePtr& exchange);

  std::shared_ptr<const services::ProfileService> profiles_;
};

}  // namespace kiosdeck::webhandlers
