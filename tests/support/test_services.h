#pragma once
#include <functional>
#include <iostream>
#include <memory>

#include "monitor/profile_refresher.h"

#include "services/services.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::testing {

// The domain services as the program builds them, for tests that serve handlers: the auto-login
// job runs on the request workers, one refresher serves the refreshes that save, and the driver
// update prints to the console.
inline services::Services test_services() {
  return services::make_services(
      [](std::function<void()> job) { webhandlers::BaseHandler::executor().submit(std::move(job)); },
      std::make_shared<const monitor::ProfileRefresher>(), std::cout);
}

}  // namespace kiosdeck::testing
