/*
 * Writes one access-log record per answered request and picks its level from the status.
 */
#include "httpserver/access_log.h"

#include "prettylog/logger.h"

namespace kiosdeck::httpserver {

void log_access(int status, std::string_view method, std::string_view target, std::string_view remote_ip,
                std::chrono::steady_clock::duration elapsed) {
  static const auto& logger = prettylog::get_logger(prettylog::ACCESS_LOGGER);  // lives for the whole run
  const auto level = status >= 500   ? prettylog::Level::ERROR
                     : status >= 400 ? prettylog::Level::WARNING
                                     : prettylog::Level::INFO;
  // Returns before formatting when the level is filtered out, so a suppressed record builds no
  // string.
  if (!logger.enabled_for(level)) return;
  // Prints fractional milliseconds, so 520 microseconds shows as 0.52ms.
  const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  logger.log(level, fmt::format("{} {} {} ({}) {:.2f}ms", status, method, target, remote_ip, ms));
}

}  // namespace kiosdeck::httpserver
