/*
 * Implements the flows' shared helpers. Element lookups turn every driver failure into nothing,
 * the waits run on poll_each_second with the stored clock, and finish writes a flow's one closing
 * line.
 */
#include "automation/automation_base.h"

#include <chrono>

#include "automation/polling.h"

namespace kiosdeck::automation {

AutomationBase::AutomationBase(std::shared_ptr<process::ProcessItem> process_item, PauseClock& clock)
    : process(std::move(process_item)), clock_(clock) {}

webdriver::Session& AutomationBase::driver() { return process->driver(); }

process::ProcessLogger& AutomationBase::logger() { return process->logger(); }

webdriver::Element AutomationBase::find(const std::string& selector) { return driver().find_element(selector); }

void AutomationBase::pause_seconds(int seconds) { clock_.pause(std::chrono::seconds(seconds)); }

std::optional<webdriver::Element> AutomationBase::_get_element(const std::string& selector) {
  try {
    return driver().find_element(selector);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool AutomationBase::_wait_element_exist(const std::string& selector, int timeout_second) {
  return poll_each_second(timeout_second, clock_, [&] { return _get_element(selector).has_value(); });
}

std::pair<int, std::optional<webdriver::Element>> AutomationBase::_wait_element_exists(
    const std::vector<std::string>& selectors, int timeout_second) {
  // Stays -1 and empty when no poll matches, for example when all 31 tries of the default
  // 30-second time-out miss.
  std::pair<int, std::optional<webdriver::Element>> found{-1, std::nullopt};
  poll_each_second(timeout_second, clock_, [&] {
    for (std::size_t position = 0; position < selectors.size(); ++position) {
      if (auto element = _get_element(selectors[position])) {
        // Returning true ends the poll at once, so an earlier selector wins over a later one that
        // matches in the same try.
        found = {static_cast<int>(position), std::move(element)};
        return true;
      }
    }
    return false;
  });
  return found;
}

bool AutomationBase::_wait_element_gone(const std::string& selector, int timeout_second) {
  return poll_each_second(timeout_second, clock_, [&] { return !_get_element(selector).has_value(); });
}

LoginResult AutomationBase::finish(const Outcome& outcome) {
  if (outcome.success_line)
    logger().result_success(outcome.message);
  else
    logger().result_failed(outcome.message);
  return outcome.result;
}

}  // namespace kiosdeck::automation
