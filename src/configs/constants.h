#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::configs {

enum class AppEnvMode { production, development };
std::string_view app_env_text(AppEnvMode mode);

inline constexpr std::string_view APP_VERSION = "2.1.20";
inline constexpr AppEnvMode APP_ENV = AppEnvMode::production;
inline constexpr int REQ_MAX_WORKERS = 60;
inline constexpr int DEFAULT_PORT = 9915;

inline constexpr std::string_view DEFAULT_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/92.0.4515.43 Safari/537.36";

// Fixed for the whole run: computed once at start-up on the main thread before any
// other thread exists, read without locking afterwards.
struct Constants {
  std::filesystem::path APP_DATA_PATH;        // <APPDATA>/KiosDeck
  std::filesystem::path APP_DATABASE;         // APP_DATA_PATH/database.db
  std::filesystem::path TEMP_PATH;            // <TEMP>/KiosDeck
  std::filesystem::path CHROME_PROFILES_DIR;  // TEMP_PATH/BrowserProfiles/Chrome
  std::filesystem::path CHROMEDRIVER_PATH;    // driver/chromedriver (relative to the working folder)
  std::filesystem::path DRIVER_ARCHIVE_PATH;  // driver/chromedriver_linux64.zip
  std::string USER_AGENT{DEFAULT_USER_AGENT};
  std::filesystem::path SESSIONS_PATH;        // APP_DATA_PATH/Sessions
  std::optional<std::filesystem::path> CHROME_BINARY;  // nullopt: not found unambiguously

  std::string SHOPEE_SELLER_ORIGIN;
  std::string BUKALAPAK_WEB_ORIGIN;
  std::string BUKALAPAK_API_ORIGIN;
  std::string BUKALAPAK_SELLER_ORIGIN;
  std::string BUKALAPAK_ACCOUNTS_ORIGIN;
  std::string TOKOPEDIA_WEB_ORIGIN;
  std::string TOKOPEDIA_GQL_ORIGIN;
  std::string TOKOPEDIA_SELLER_ORIGIN;
  std::string DRIVER_INDEX_URL;
  std::string DRIVER_STORAGE_ORIGIN;
  std::string DRIVER_TESTING_BUILDS_URL;  // the browser vendor's table of each milestone's latest testing build
  std::string PROXY_ECHO_URL;  // answers the caller's address (plain text or {"ip": ...}): the proxy test
  std::optional<std::string> CA_BUNDLE;  // KIOSDECK_CA_BUNDLE: an extra CA file the HTTP client trusts

  // PROFILE_COOKIE_FILE_FORMAT with the profile's Id in place of %s.
  std::filesystem::path profile_cookie_file(std::string_view id) const;
};

// Paths, origins and the default user agent from the environment; no discovery, no folders created.
Constants build_constants();
// Replaces the run's constants (start-up, and tests that point the program at other folders).
void set_constants(Constants constants);
const Constants& constants();

// Local time formatted with %Y %m %d %H %M %S (and the rest of strftime); default yyyymmddHHMMSS.
std::string get_time_now(std::string_view format = "%Y%m%d%H%M%S");

}  // namespace kiosdeck::configs
