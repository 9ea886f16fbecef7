#pragma once
#include <string_view>

namespace kiosdeck::prettylog {

// Numeric values order the levels; NOTSET means "follow the top logger".
enum class Level : int { NOTSET = 0, DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40, CRITICAL = 50 };

std::string_view level_name(Level level);

}  // namespace kiosdeck::prettylog
