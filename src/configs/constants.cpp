/*
 * Builds the run's paths and web origins once and keeps them for every reader. build_constants
 * joins fixed names to the platform folders and lets KIOSDECK_-prefixed environment variables
 * replace each origin; storage() holds the record, set_constants overwrites it and constants()
 * hands out a reference.
 */
#include "configs/constants.h"

#include <cstdlib>
#include <ctime>

#include "platform/executables.h"
#include "platform/folders.h"

namespace kiosdeck::configs {
namespace {

// The run's constants. Written by set_constants() on the main thread before other threads
// start; read-only afterwards, so reads take no lock.
Constants& storage() {
  // A function-local static built on the first call; set_constants also passes through here, so
  // the defaults are built once before being replaced.
  static Constants instance = build_constants();
  return instance;
}

std::string origin(const char* name, const char* default_value) {
  const std::string variable = std::string("KIOSDECK_") + name;
  const char* value = std::getenv(variable.c_str());
  std::string text = value && *value ? value : default_value;
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::string_view app_env_text(AppEnvMode mode) {
  return mode == AppEnvMode::production ? "production" : "development";
}

// An id of "abc" gives SESSIONS_PATH/session_abc.kds; the id is used unchanged.
std::filesystem::path Constants::profile_cookie_file(std::string_view id) const {
  return SESSIONS_PATH / ("session_" + std::string(id) + ".kds");
}

Constants build_constants() {
  Constants c;
  c.APP_DATA_PATH = platform::app_data_folder() / "KiosDeck";
  c.APP_DATABASE = c.APP_DATA_PATH / "database.db";
  c.TEMP_PATH = platform::temp_folder() / "KiosDeck";
  c.CHROME_PROFILES_DIR = c.TEMP_PATH / "BrowserProfiles" / "Chrome";
  c.CHROMEDRIVER_PATH = std::filesystem::path("driver") / std::string(platform::DRIVER_FILE_NAME);
  c.DRIVER_ARCHIVE_PATH = std::filesystem::path("driver") / std::string(platform::DRIVER_ARCHIVE_NAME);
  c.USER_AGENT = std::string(DEFAULT_USER_AGENT);
  c.SESSIONS_PATH = c.APP_DATA_PATH / "Sessions";
  c.SHOPEE_SELLER_ORIGIN = origin("SHOPEE_SELLER_ORIGIN", "https://seller.shopee.co.id");
  c.BUKALAPAK_WEB_ORIGIN = origin("BUKALAPAK_WEB_ORIGIN", "https://www.bukalapak.com");
  c.BUKALAPAK_API_ORIGIN = origin("BUKALAPAK_API_ORIGIN", "https://api.bukalapak.com");
  c.BUKALAPAK_SELLER_ORIGIN = origin("BUKALAPAK_SELLER_ORIGIN", "https://seller.bukalapak.com");
  c.BUKALAPAK_ACCOUNTS_ORIGIN = origin("BUKALAPAK_ACCOUNTS_ORIGIN", "https://accounts.bukalapak.com");
  c.TOKOPEDIA_WEB_ORIGIN = origin("TOKOPEDIA_WEB_ORIGIN", "https://www.tokopedia.com");
  c.TOKOPEDIA_GQL_ORIGIN = origin("TOKOPEDIA_GQL_ORIGIN", "https://gql.tokopedia.com");
  c.TOKOPEDIA_SELLER_ORIGIN = origin("TOKOPEDIA_SELLER_ORIGIN", "https://seller.tokopedia.com");
  c.DRIVER_INDEX_URL = origin("DRIVER_INDEX_URL", "https://chromedriver.storage.googleapis.com/index.html");
  c.DRIVER_STORAGE_ORIGIN = origin("DRIVER_STORAGE_ORIGIN", "https://chromedriver.storage.googleapis.com");
  c.DRIVER_TESTING_BUILDS_URL =
      origin("DRIVER_TESTING_BUILDS_URL",
             "https://googlechromelabs.github.io/chrome-for-testing/latest-versions-per-milestone-with-downloads.json");
  c.PROXY_ECHO_URL = origin("PROXY_ECHO_URL", "https://api.ipify.org/?format=json");
  // Kept only when set and non-empty; unlike the origins, its text is left as it is.
  if (const char* ca = std::getenv("KIOSDECK_CA_BUNDLE"); ca && *ca) c.CA_BUNDLE = ca;
  return c;
}

void set_constants(Constants constants) { storage() = std::move(constants); }

const Constants& constants() { return storage(); }

std::string get_time_now(std::string_view format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string pattern(format);
  // Room for 64 bytes plus four per format character, so the default 14-character format gets 120.
  // strftime returns 0 when the text does not fit, which leaves an empty result.
  std::string out(64 + pattern.size() * 4, '\0');
  const size_t n = std::strftime(out.data(), out.size(), pattern.c_str(), &local);
  out.resize(n);
  return out;
}

}  // namespace kiosdeck::configs
