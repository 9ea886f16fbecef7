#pragma once
#include <filesystem>
#include <string_view>

namespace kiosdeck::notification {

// data/notification.wav under the working folder.
std::filesystem::path notification_sound_file();

// The alert of a risen counter. Reads notification_enable on every call (the user may switch it
// at any time); when it is on, starts the sound and returns without waiting for it. Each call
// starts a player of its own, so alerts close together overlap instead of queueing. The message
// is not shown anywhere.
//
// Throws std::runtime_error when the sound cannot be started: the file is missing or is not a
// WAV file, or no player is installed. Blocks for a process start, so callers run it on a worker
// thread, never on the event loop.
void run_notification(std::string_view message);
// The same with notification_enable as the caller read it (the bot reads it once per pass).
void run_notification(std::string_view message, bool enabled);
// Whether notification_enable is on now: true only for a stored true.
bool notification_enabled();

}  // namespace kiosdeck::notification
