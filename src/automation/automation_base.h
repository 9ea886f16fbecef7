#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/pause_clock.h"
#include "process/process_item.h"
#include "webdriver/session.h"

namespace kiosdeck::automation {

// The outcome of one log-in attempt: true when it ended where a status refresh is worthwhile,
// false when it failed, nothing when an unexpected error ended it.
using LoginResult = std::optional<bool>;

// Logger name of the flows' diagnostic lines.
inline constexpr std::string_view AUTOMATION_LOGGER = "kiosdeck.automation";

// Element lookup and polling waits over one browser process, shared by the three marketplace
// log-in flows. Lookups never rely on an implicit wait (none is ever set on the session): each
// answers at once, and the waits poll once a second on the clock given.
class AutomationBase {
 public:
  explicit AutomationBase(std::shared_ptr<process::ProcessItem> process, PauseClock& clock = real_clock());
  virtual ~AutomationBase() = default;
  AutomationBase(const AutomationBase&) = delete;
  AutomationBase& operator=(const AutomationBase&) = delete;

  // Logs in with the user name and the password in clear text, writing its progress into the
  // process log: one INFO line first and exactly one RESULT_SUCCESS or RESULT_FAILED line last.
  // Never raises for a failure of the browser or the page; only an error of a log handler gets out.
  virtual LoginResult do_login(const std::string& username, const std::string& password) = 0;

  // The first element matching the CSS selector on the current page, or nothing (whatever the
  // reason: no match, no page, a browser that no longer answers).
  std::optional<webdriver::Element> _get_element(const std::string& selector);

  // At most timeout_second + 1 lookups, each miss followed by a one-second pause.
  bool _wait_element_exist(const std::string& selector, int timeout_second = 30);
  // Within one poll the selectors are tried in list order: the earliest that matches wins.
  // Gives its position and element, or -1 and nothing.
  std::pair<int, std::optional<webdriver::Element>> _wait_element_exists(const std::vector<std::string>& selectors,
                                                                          int timeout_second = 30);
  bool _wait_element_gone(const std::string& selector, int timeout_second = 30);

 protected:
  // How a flow ends: the one closing line (success or failure) and the result given back.
  struct Outcome {
    bool success_line = false;
    std::string message;
    LoginResult result;
  };
  static Outcome succeeded(std::string message, LoginResult result = true) { return {true, std::move(message), result}; }
  static Outcome failed(std::string message, LoginResult result = false) { return {false, std::move(message), result}; }

  // Writes the closing line of `outcome` and gives its result.
  LoginResult finish(const Outcome& outcome);

  webdriver::Session& driver();
  process::ProcessLogger& logger();
  // Find Element that fails (WebDriverError "no such element") when nothing matches.
  webdriver::Element find(const std::string& selector);
  void pause_seconds(int seconds);

  std::shared_ptr<process::ProcessItem> process;

 private:
  PauseClock& clock_;
};

}  // namespace kiosdeck::automation
