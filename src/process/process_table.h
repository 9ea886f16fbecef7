#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "process/browser_launch.h"
#include "process/custom_exception.h"
#include "process/process_item.h"
#include "webdriver/chrome_options.h"
#include "webdriver/webdriver_error.h"

namespace kiosdeck::process {

// The message for a profile folder that another Chrome still uses.
inline constexpr const char* PROFILE_IN_USE_MESSAGE = "Close chrome yang dibuka oleh kiosdeck dan silahkan ulangi";
inline constexpr const char* DRIVER_VERSION_MESSAGE = "Error versi chromedriver tidak sesuai.";
inline constexpr const char* DRIVER_ERROR_MESSAGE = "Error chromedriver.";
inline constexpr const char* OPEN_BROWSER_MESSAGE = "Error open browser.";
// The driver's old answer for a profile folder in use, matched exactly.
inline constexpr const char* PROFILE_IN_USE_DRIVER_TEXT =
    "invalid argument: user data directory is already in use, please specify a unique value for "
    "--user-data-dir argument, or don't use --user-data-dir";

// Extra browser arguments, separated by white space, appended to every controlled browser's
// arguments. Only tests set it (for example to run the window headless).
inline constexpr const char* EXTRA_ARGS_VARIABLE = "KIOSDECK_CHROME_EXTRA_ARGS";

// The port of the program's own web interface, used as the browsers' home page. Set once at
// start-up (9915 until then).
void set_web_interface_port(int port);

// The open process of that id when its browser still answers; a dead one is ended and forgotten.
std::shared_ptr<ProcessItem> get_process(const std::string& process_id);

// The open process of that id, or a new browser on the profile folder
// CHROME_PROFILES_DIR/<process_id>. Throws CustomException with the message for the user.
// Two concurrent calls for one id open one browser and both get the same item; calls for other ids
// and every other function of the table go on meanwhile.
std::shared_ptr<ProcessItem> create_process(const std::string& process_id);
// The same on the folder and through the proxy of `launch`. The proxy's password never reaches the
// command line: the browser is told the proxy's address, and its challenges are answered over
// WebDriver BiDi. A SOCKS proxy with a password is refused (SOCKS_PASSWORD_MESSAGE). An open,
// valid browser of that id is returned as it is, whatever it was started with.
std::shared_ptr<ProcessItem> create_process(const std::string& process_id, const BrowserLaunch& launch);

// Stops the driver service (and with it every browser it runs). False when none was ever made
// or stopping it failed. Bounded: the driver and its browsers get a short grace to end, then are
// killed, so a hung browser never holds it up; it waits for no other call of the table.
bool stop_service();

// Stops the driver service unless an open browser still uses it (browsers that no longer answer
// are forgotten first), so that the next browser starts the driver file as it is now. True when
// no service runs afterwards; false when a browser uses it, which keeps it running.
bool stop_service_if_unused();

// The Chrome options of a controlled browser on `profile_folder`.
// `proxy`: the browser's proxy (its address only), nothing for a direct one.
webdriver::ChromeOptions browser_options(const std::filesystem::path& profile_folder, int web_port,
                                         const std::optional<helpers::ProxyAddress>& proxy = std::nullopt);

// The message of the CustomException for a failed New Session on `profile_folder`.
std::string open_failure_message(const webdriver::WebDriverError& error, const std::filesystem::path& profile_folder);

// Removes exactly this item from the table (ProcessItem::close).
void forget_process(const ProcessItem& item);

}  // namespace kiosdeck::process
