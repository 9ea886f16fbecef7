#include "webhandlers/webapi/history_handler.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "history/history_csv.h"
#include "history/history_reader.h"

namespace kiosdeck::webhandlers {
namespace {

using history::StatusPoint;
using Json = nlohmann::ordered_json;

constexpr int DEFAULT_DAYS = 7;

std::optional<std::int64_t> whole_number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

httpserver::Response failure(std::string message) {
  return BaseHandler::json_output(Json{{"success", false}, {"message", std::move(message)}});
}

Json points_json(const std::vector<StatusPoint>& points) {
  Json list = Json::array();
  for (const auto& point : points) {
    Json item{{"t", point.t}};
    for (std::size_t i = 0; i < history::POINT_FIELDS.size(); ++i) item[std::string(history::POINT_FIELDS[i])] = point.values[i];
    list.push_back(std::move(item));
  }
  return list;
}

httpserver::Response csv_download(const std::vector<StatusPoint>& points, std::string_view name) {
  httpserver::Response response;
  response.headers.set("Content-Type", "text/csv; charset=utf-8");
  response.headers.set("Content-Disposition", fmt::format("attachment; filename=\"riwayat_{}.csv\"", name));
  response.body = history::points_csv(points);
  return response;
}

}  // namespace

httpserver::Response HistoryHandler::answer(std::string_view subject, bool as_csv, const std::optional<std::string>& days_text,
                                            std::int64_t now) {
  const std::optional<std::int64_t> days = days_text ? whole_number(*days_text) : DEFAULT_DAYS;
  if (!days || *days < history::MIN_DAYS || *days > history::MAX_DAYS)
    return failure(fmt::format("days must be a whole number from {} to {}", history::MIN_DAYS, history::MAX_DAYS));

  if (subject == "dashboard") {
    const auto points = history::dashboard_points(static_cast<int>(*days), now);
    if (as_csv) return csv_download(points, "dashboard");
    return json_output(Json{{"success", true}, {"data", Json{{"points", points_json(points)}}}});
  }
  const std::optional<std::int64_t> id = whole_number(subject);
  std::optional<std::vector<StatusPoint>> points;
  if (id) points = history::profile_points(*id, static_cast<int>(*days), now);
  if (!points) return failure("ID Not Found!");
  if (as_csv) return csv_download(*points, std::to_string(*id));
  return json_output(Json{{"success", true}, {"data", Json{{"Id", *id}, {"points", points_json(*points)}}}});
}

void HistoryHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [clock = clock_](const httpserver::Request& request) {
    const std::string subject = request.args.empty() ? std::string() : request.args[0];
    const bool as_csv = request.args.size() > 1 && !request.args[1].empty();
    return answer(subject, as_csv, request.query_argument("days"), clock());
  });
}

}  // namespace kiosdeck::webhandlers
