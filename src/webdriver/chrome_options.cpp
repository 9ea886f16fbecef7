/*
 * Builds the WebDriver new-session capabilities for Chrome. extra_options is the base object, and
 * args, binary, excludeSwitches and useAutomationExtension are written into it, so they replace
 * same-named keys there.
 */
#include "webdriver/chrome_options.h"

#include <algorithm>

#include "platform/executables.h"

namespace kiosdeck::webdriver {

nlohmann::ordered_json chrome_capabilities(const ChromeOptions& options) {
  // An extra_options that is not an object is ignored.
  nlohmann::ordered_json chrome = options.extra_options.is_object() ? options.extra_options : nlohmann::ordered_json::object();
  std::vector<std::string> args = options.arguments;
  if (platform::running_as_root() && std::find(args.begin(), args.end(), "--no-sandbox") == args.end())
    args.emplace_back("--no-sandbox");
  chrome["args"] = args;
  if (options.binary) chrome["binary"] = options.binary->string();
  if (!options.exclude_switches.empty()) chrome["excludeSwitches"] = options.exclude_switches;
  // Written whenever it is set, false included.
  if (options.use_automation_extension) chrome["useAutomationExtension"] = *options.use_automation_extension;
  return nlohmann::ordered_json{{"browserName", "chrome"}, {"goog:chromeOptions", chrome}};
}

}  // namespace kiosdeck::webdriver
