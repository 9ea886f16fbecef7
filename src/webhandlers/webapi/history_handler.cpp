/*
 * Answers history requests. get() hands the request to the worker pool, where answer() asks the
 * history service for a series at the clock's current time. It shapes the series as JSON points or
 * as a CSV attachment, and a service failure becomes the usual failure answer. The clock is a
 * constructor argument, so answer() can also be called with a fixed time.
 */
#include "webhandlers/webapi/history_handler.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "history/history_csv.h"
#include "webhandlers/commons/outcome_answer.h"

namespace kiosdeck::webhandlers {
namespace {

using history::StatusPoint;
using Json = nlohmann::ordered_json;

Json points_json(const std::vector<StatusPoint>& points) {
  Json list = Json::array();
  for (const auto& point : points) {
    Json item{{"t", point.t}};
    // Each point becomes {"t": ..., field: value, ...}, pairing values[i] with POINT_FIELDS[i],
    // with keys in POINT_FIELDS order.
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

HistoryHandler::HistoryHandler(const services::Services& services, history::EpochClock clock)
    : history_(services.history), clock_(std::move(clock)) {
  set_methods({{"GET", entry(&HistoryHandler::get)}});
}

httpserver::Response HistoryHandler::answer(const services::HistoryService& history, std::string_view subject,
                                            bool as_csv, const std::optional<std::string>& days, std::int64_t now) {
  auto series = history.series(subject, days, now);
  if (!series) return failure_answer(series.error());
  const services::StatusSeries& found = series.value();
  // The file name uses the series' profile id when it has one, else "dashboard", e.g.
  // riwayat_12.csv or riwayat_dashboard.csv.
  if (as_csv) return csv_download(found.points, found.id ? std::to_string(*found.id) : std::string("dashboard"));
  Json data = Json::object();
  if (found.id) data["Id"] = *found.id;
  data["points"] = points_json(found.points);
  return json_output(Json{{"success", true}, {"data", std::move(data)}});
}

void HistoryHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [history = history_, clock = clock_](const httpserver::Request& request) {
    const std::string subject = request.args.empty() ? std::string() : request.args[0];
    // Any non-empty second path argument asks for CSV; its text itself is not checked.
    const bool as_csv = request.args.size() > 1 && !request.args[1].empty();
    return answer(*history, subject, as_csv, request.query_argument("days"), clock());
  });
}

}  // namespace kiosdeck::webhandlers
