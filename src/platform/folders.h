#pragma once
#include <filesystem>

namespace kiosdeck::platform {

// The user's application-data folder: $APPDATA, else $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path app_data_folder();
// The temporary folder: $TEMP, else $TMPDIR, else /tmp.
std::filesystem::path temp_folder();
// The folder that holds the running executable.
std::filesystem::path executable_folder();

}  // namespace kiosdeck::platform
