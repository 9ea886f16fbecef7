/*
 * Launches xdg-open or a sound player detached, after checking on PATH that the program exists.
 */
#include "platform/desktop.h"

#include "platform/executables.h"
#include "platform/process.h"

namespace kiosdeck::platform {

bool open_url(const std::string& url) {
  if (find_on_path("xdg-open").empty()) return false;
  return spawn_detached({"xdg-open", url});
}

bool play_sound(const std::filesystem::path& wav) {
  for (const char* player : {"paplay", "aplay"}) {
    if (!find_on_path(player).empty()) {
      // Only the first player found is tried; aplay gets -q for its quiet mode.
      if (std::string(player) == "aplay") return spawn_detached({player, "-q", wav.string()});
      return spawn_detached({player, wav.string()});
    }
  }
  return false;
}

}  // namespace kiosdeck::platform
