#include "monitor/dashboard_report.h"

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "configs/constants.h"
#include "database/connection.h"

namespace kiosdeck::monitor {
namespace {

constexpr std::array<std::string_view, 3> PROFILE_TYPES = {"shopee", "bukalapak", "tokopedia"};
// Column names placed in SQL text come from this fixed list only.
constexpr std::array<std::string_view, 4> SUMMED_COLUMNS = {"Saldo", "NotifOrderPending", "NotifChat", "NotifComment"};

}  // namespace

nlohmann::ordered_json get_dashboard_report() {
  return database::with_connection([](database::Cursor& cursor) {
    nlohmann::ordered_json counts = nlohmann::ordered_json::object();
    std::int64_t total = 0;
    for (const auto type : PROFILE_TYPES) {
      const auto row = cursor.fetch_one("SELECT COUNT(Id) AS total FROM Profiles WHERE Type = ?",
                                        nlohmann::ordered_json::array({std::string(type)}));
      const std::int64_t count = row ? (*row)["total"].get<std::int64_t>() : 0;
      counts[fmt::format("total_profiles_{}", type)] = count;
      total += count;
    }

    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    report["total_profiles"] = total;
    for (const auto& [key, value] : counts.items()) report[key] = value;
    for (const auto column : SUMMED_COLUMNS) {
      const auto row = cursor.fetch_one(
          fmt::format("SELECT COALESCE(SUM({0}), 0) AS total FROM Profiles WHERE {0} > 0", column));
      report[fmt::format("total_{}", column)] = row ? (*row)["total"] : nlohmann::ordered_json(0);
    }
    report["version"] = std::string(configs::APP_VERSION);
    return report;
  });
}

}  // namespace kiosdeck::monitor
