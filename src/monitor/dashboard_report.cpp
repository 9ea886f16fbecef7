/*
 * Builds the dashboard totals inside one with_connection scope. It takes a COUNT for each profile
 * type, then a filtered SUM for each counter column, then the app version. All of them go into one
 * JSON object that keeps the order they were inserted in.
 */
#include "monitor/dashboard_report.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "configs/constants.h"
#include "database/connection.h"

namespace kiosdeck::monitor {
namespace {

constexpr std::array<std::string_view, 3> PROFILE_TYPES = {"shopee", "bukalapak", "tokopedia"};
// Column names placed in SQL text come from this fixed list only.
constexpr std::array<std::string_view, 4> SUMMED_COLUMNS = {"Saldo", "NotifOrderPending", "NotifChat", "NotifComment"};

// A sum as SQLite gives it: an integer, or a real once a summed value was no integer.
nlohmann::ordered_json total_json(const std::optional<database::SqlValue>& total) {
  // When there is no row, the total is 0. Otherwise the value is converted to JSON as whichever
  // alternative it holds.
  if (!total) return 0;
  return std::visit([](const auto& value) -> nlohmann::ordered_json { return value; }, *total);
}

}  // namespace

nlohmann::ordered_json get_dashboard_report() {
  return database::with_connection([](database::Cursor& cursor) {
    nlohmann::ordered_json counts = nlohmann::ordered_json::object();
    std::int64_t total = 0;
    for (const auto type : PROFILE_TYPES) {
      const auto row = cursor.fetch_value("SELECT COUNT(Id) AS total FROM Profiles WHERE Type = ?", {std::string(type)});
      const std::int64_t count = row ? std::get<std::int64_t>(*row) : 0;
      counts[fmt::format("total_profiles_{}", type)] = count;
      total += count;
    }

    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    report["total_profiles"] = total;
    // The per-type counts are gathered first and copied in afterwards, so that total_profiles,
    // which is known only after the loop, comes first in the ordered object.
    for (const auto& [key, value] : counts.items()) report[key] = value;
    for (const auto column : SUMMED_COLUMNS) {
      // The column name is placed into the query twice. COALESCE gives 0 when no row has a value
      // above 0.
      const auto row = cursor.fetch_value(fmt::format("SELECT COALESCE(SUM({0}), 0) AS total FROM Profiles WHERE {0} > 0", column));
      report[fmt::format("total_{}", column)] = total_json(row);
    }
    report["version"] = std::string(configs::APP_VERSION);
    return report;
  });
}

}  // namespace kiosdeck::monitor
