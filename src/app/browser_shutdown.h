#pragma once
#include <chrono>

namespace kiosdeck::app {

// The browser part of the shutdown: cookie capture off, the main window closed, the driver service
// stopped. A window whose page hangs (an endless script, a server that never answers) can keep the
// orderly close waiting on the browser, so the orderly part gets `orderly_limit`; after that the
// driver service is stopped regardless, which kills the driver and its browser and makes the
// waiting browser commands fail. Returns within `orderly_limit` plus the driver's stop grace.
void shut_browsers_down(std::chrono::milliseconds orderly_limit);

}  // namespace kiosdeck::app
