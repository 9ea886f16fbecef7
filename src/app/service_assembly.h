#pragma once
#include "services/services.h"

namespace kiosdeck::app {

// The program's domain services, built once at start-up after the configuration is applied and
// before the route table: the profile-update flushes keep the status history from here on, one
// monitor::ProfileRefresher serves every refresh that saves the update queue, the auto-login job
// runs on the request workers and the driver update prints to the console.
services::Services build_services();

}  // namespace kiosdeck::app
