#pragma once
#include <filesystem>
#include <string>

namespace kiosdeck::platform {

// Opens `url` in the user's browser through xdg-open (Windows: ShellExecute, web addresses only),
// without waiting. False when there is no opener; the caller logs that, it is not a failure of the
// program.
bool open_url(const std::string& url);

// Plays a WAV file without waiting (paplay, else aplay; Windows: PlaySound, asynchronously). False
// when no player is available.
bool play_sound(const std::filesystem::path& wav);

}  // namespace kiosdeck::platform
