/*
 * Walks the immediate subfolders of CHROME_PROFILES_DIR and asks the platform to end a browser
 * left on each one, logging every browser it ends.
 */
#include "app/leftover_sweep.h"

#include <filesystem>

#include "configs/constants.h"
#include "platform/browser_profile_lock.h"
#include "prettylog/logger.h"

namespace kiosdeck::app {

void end_leftover_browsers() {
  const auto& folder = configs::constants().CHROME_PROFILES_DIR;
  std::error_code ec;
  // An error opening or advancing the iterator ends the walk quietly, so a missing folder means
  // nothing is swept.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    if (platform::end_browser_left_on(it->path()))
      prettylog::root().info("Ended the browser an earlier run left on {}", it->path().string());
  }
}

}  // namespace kiosdeck::app
