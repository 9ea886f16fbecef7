/*
 * Writes the flows' diagnostic errors into the kiosdeck.automation logger, with the password
 * removed from both the message and the trace.
 */
#include "automation/flow_errors.h"

#include "automation/automation_base.h"
#include "helpers/text.h"

namespace kiosdeck::automation {

const prettylog::Logger& automation_log() { return prettylog::get_logger(AUTOMATION_LOGGER); }

std::string error_trace(const std::exception& error, std::string_view password) {
  return helpers::without_secret(prettylog::describe_exception(error), password);
}

void log_flow_error(const std::exception& error, std::string_view password, fmt::format_string<std::string> pattern,
                    ErrorDetails details) {
  const auto& log = automation_log();
  // When ERROR lines are disabled, nothing is formatted and no trace is built.
  if (!log.enabled_for(prettylog::Level::ERROR)) return;
  const std::string message = fmt::format(pattern, helpers::without_secret(error.what(), password));
  if (details == ErrorDetails::trace)
    log.log(prettylog::Level::ERROR, message, error_trace(error, password));
  else
    log.log(prettylog::Level::ERROR, message);
}

}  // namespace kiosdeck::automation
