#pragma once
#include <filesystem>

namespace kiosdeck::platform {

// The user's application-data folder: $APPDATA, else $XDG_DATA_HOME, else ~/.local/share
// (Windows: %APPDATA%, else the user's roaming application-data folder).
std::filesystem::path app_data_folder();
// The temporary folder: $TEMP, else $TMPDIR, else /tmp (Windows: %TEMP%, else GetTempPath).
std::filesystem::path temp_folder();
// The folder that holds the running executable.
std::filesystem::path executable_folder();

}  // namespace kiosdeck::platform
