#pragma once
#include <string>
#include <vector>

namespace kiosdeck::services {

// Removes the session file of each deleted profile key, in order. Only keys made of digits name a
// profile's file; other pieces of a key list are skipped so no path is ever built from them.
// A file that cannot be removed is logged as a warning ("Delete cookies error: ...") and the next
// key is tried; nothing is thrown.
void remove_session_files(const std::vector<std::string>& keys);

// Removes the own browser folder of each deleted profile key (kept while browser storage was kept
// apart), closing the window first when it runs on one. Keys as for remove_session_files.
void remove_browser_folders(const std::vector<std::string>& keys);

}  // namespace kiosdeck::services
