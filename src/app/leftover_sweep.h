#pragma once

namespace kiosdeck::app {

// Ends the browsers that an earlier run of this program, killed or crashed, left running on its own
// profile folders (CHROME_PROFILES_DIR/<process id>), so that the window opens on its folder
// instead of meeting it in use. Browsers of other folders are never touched. Called once at
// start-up, after the port is bound: a second copy of the program that cannot bind must not end
// the window of the copy that runs.
void end_leftover_browsers();

}  // namespace kiosdeck::app
