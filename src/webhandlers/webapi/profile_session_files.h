#pragma once
#include <string>
#include <vector>

namespace kiosdeck::webhandlers {

// Removes the session file of each deleted profile key, in order. Only keys made of digits name a
// profile's file; other pieces of a key list are skipped so no path is ever built from them.
// A file that cannot be removed is logged as a warning ("Delete cookies error: ...") and the next
// key is tried; nothing is thrown.
void remove_session_files(const std::vector<std::string>& keys);

}  // namespace kiosdeck::webhandlers
