#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "webdriver/driver_download.h"

namespace kiosdeck::webdriver {

inline constexpr std::string_view DRIVER_UPDATED = "Chromedriver berhasil diperbarui.";
inline constexpr std::string_view DRIVER_RESTART_TO_FINISH = "Silahkan restart untuk menyelesaikan update chromedriver.";
inline constexpr std::string_view DRIVER_NOT_FOUND = "Tidak menemukan chromedriver yang sesuai.";
inline constexpr std::string_view DRIVER_UPDATE_FAILED = "Gagal update chromedriver.";
inline constexpr std::string_view DRIVER_FROM_SYSTEM_PACKAGE =
    "Chromedriver dipasang oleh paket sistem (chromium-driver) dan diperbarui bersama browser oleh pengelola paket.";

// Where driver releases are looked up and downloaded from; all HTTPS, certificates checked.
struct DriverSource {
  std::string index_url;           // the downloads index page
  std::string storage_origin;      // the storage of the index's archives
  std::string testing_builds_url;  // the testing builds' table of each milestone's latest release
  std::optional<std::string> ca_bundle;
  std::string user_agent;
};

// The driver's place in the working folder.
struct DriverFiles {
  std::filesystem::path folder;      // driver
  std::filesystem::path executable;  // driver/chromedriver
  std::filesystem::path archive;     // driver/chromedriver_linux64.zip, the pending archive
};

// Why an update failed, for the seller: the program's answer keeps its one message for every
// failure, and the reason goes beside it.
enum class UpdateFailure { none, source_unreachable, download_failed, not_verified, unexpected };

// The reason's key in the API ("source_unreachable", ...); empty for none.
std::string_view update_failure_key(UpdateFailure failure);

// Called once a new driver is in place: ends the running driver service unless a browser still
// uses it, so that the next browser starts the new file. False when a browser uses the service,
// which then keeps running the old driver until the program restarts.
using ServiceRelease = std::function<bool()>;

// Brings the driver to the browser's major version: finds the release (the index page first, then
// the testing builds' table), removes the old files, downloads the archive under a temporary name,
// verifies it, renames it to the pending archive (which start-up would install after a crash),
// unpacks it, and lets `release_service` end a driver service that still runs the old driver.
// Prints the steps and the download bar to `console`; `progress` follows the download. Returns the
// answer: {"success", "message"[, "data": {"version", "browser_version", "need_update"}]}; "Silahkan
// restart ..." when the archive could not be unpacked or a browser still uses the old driver.
// Never throws. One update runs at a time; a second waits for the first. `failure`, when given,
// receives why a "Gagal update chromedriver." answer failed.
nlohmann::ordered_json update_chromedriver(const DriverSource& source, const DriverFiles& files,
                                           std::string_view browser_version, std::ostream& console,
                                           const ProgressHook& progress = {},
                                           const ServiceRelease& release_service = {},
                                           UpdateFailure* failure = nullptr);

}  // namespace kiosdeck::webdriver
