/*
 * Builds the text of Tokopedia GraphQL requests. Operations become an ordered JSON list written by
 * spaced_json, and the discussion widget's seven-day window is derived from local_today through
 * dd_mm_yyyy.
 */
#include "crawler/gql_body.h"

#include <ctime>

#include <fmt/format.h>

#include "helpers/json_output.h"

namespace kiosdeck::crawler {

std::string spaced_json(const Json& value) { return helpers::json_dumps(value); }

std::string gql_body(const std::vector<GqlOperation>& operations) {
  Json list = Json::array();
  for (const auto& op : operations) {
    // Json keeps insertion order, so the keys come out as operationName, variables, query.
    Json item = Json::object();
    item["operationName"] = op.operation_name;
    item["variables"] = op.variables;
    item["query"] = op.query;
    list.push_back(std::move(item));
  }
  return spaced_json(list);
}

std::string dd_mm_yyyy(std::chrono::year_month_day date) {
  // Each part is zero-padded: day 5 of month 3 prints as "05-03-", then the year in at least four
  // digits.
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
  // localtime_r fills the caller's own tm rather than a shared static one; tm_year counts from
  // 1900 and tm_mon from 0, hence the +1900 and +1.
  localtime_r(&now, &local);
  return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900),
                                     std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                     std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

}  // namespace kiosdeck::crawler
