#include "history/history_csv.h"

#include <ctime>

#include <fmt/format.h>

namespace kiosdeck::history {

std::string points_csv(std::span<const StatusPoint> points) {
  std::string csv = "Waktu";
  for (const auto field : POINT_FIELDS) csv += fmt::format(",{}", field);
  csv += "\r\n";
  for (const auto& point : points) {
    const std::time_t at = static_cast<std::time_t>(point.t);
    std::tm local{};
    localtime_r(&at, &local);
    csv += fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec);
    for (const auto value : point.values) csv += fmt::format(",{}", value);
    csv += "\r\n";
  }
  return csv;
}

}  // namespace kiosdeck::history
