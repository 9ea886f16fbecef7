#include "crawler/gql_body.h"

#include <ctime>

#include <fmt/format.h>

namespace kiosdeck::crawler {
namespace {

void write_spaced(const Json& value, std::string& out) {
  if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += ", ";
      first = false;
      write_spaced(item, out);
    }
    out += ']';
  } else if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += Json(key).dump(-1, ' ', true);
      out += ": ";
      write_spaced(item, out);
    }
    out += '}';
  } else {
    out += value.dump(-1, ' ', true);
  }
}

}  // namespace

std::string spaced_json(const Json& value) {
  std::string out;
  write_spaced(value, out);
  return out;
}

std::string gql_body(const std::vector<GqlOperation>& operations) {
  Json list = Json::array();
  for (const auto& op : operations) {
    Json item = Json::object();
    item["operationName"] = op.operation_name;
    item["variables"] = op.variables;
    item["query"] = op.query;
    list.push_back(std::move(item));
  }
  return spaced_json(list);
}

std::string dd_mm_yyyy(std::chrono::year_month_day date) {
  return fmt::format("{:02}-{:02}-{:04}", static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
                     static_cast<int>(date.year()));
}

std::string discussion_parameters(std::chrono::year_month_day today) {
  // Calendar days, not 7 × 24 hours: a clock change in between must not move the start date.
  const std::chrono::year_month_day start{std::chrono::sys_days(today) - std::chrono::days(7)};
  return R"({"page":1,"limit":3,"page_source":"seller-home","start_date":")" + dd_mm_yyyy(start) + R"(","end_date":")" +
         dd_mm_yyyy(today) + R"("})";
}

std::chrono::year_month_day local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900),
                                     std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                     std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

}  // namespace kiosdeck::crawler
