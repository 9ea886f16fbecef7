#pragma once
#include <cstddef>
#include <filesystem>

namespace kiosdeck::pcookies {

// Removes a profile's session file as one of its writers (FileWriteLock), so that no save of the
// same file is cut in half. A link is removed itself, never what it points to. Returns whether
// something was removed (false: already gone). Throws std::filesystem::filesystem_error when the
// system refuses.
bool remove_session_file(const std::filesystem::path& file);

// Start-up, before any writer runs: removes the temporary files that a save interrupted by a crash
// or a power cut left in `folder`, only names of the exact form "session_<id>.kds.tmp-<16 hex
// digits>" (links themselves, never their targets). Returns how many it removed; entries it cannot
// remove are skipped.
std::size_t sweep_stale_temp_files(const std::filesystem::path& folder);

}  // namespace kiosdeck::pcookies
