#pragma once
#include <exception>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "prettylog/logger.h"

namespace kiosdeck::automation {

// The diagnostic logger of the flows (kiosdeck.automation).
const prettylog::Logger& automation_log();

enum class ErrorDetails { none, trace };

// One ERROR line `pattern` filled with the error's text, with its details under it when asked.
// The password is blotted out of both first: a driver's error can quote what was typed.
void log_flow_error(const std::exception& error, std::string_view password, fmt::format_string<std::string> pattern,
                    ErrorDetails details);

// The error's details ("<type>: <description>") without the password.
std::string error_trace(const std::exception& error, std::string_view password);

}  // namespace kiosdeck::automation
