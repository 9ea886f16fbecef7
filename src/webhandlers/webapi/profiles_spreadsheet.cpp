/*
 * Profile spreadsheet commands. Export and sample get a workbook from the service, and download()
 * sends it as an xlsx attachment. profiles_import reads the uploaded sheet through ImportUpload
 * and passes it to import_directly. It turns the result into JSON with answer() and a refusal with
 * failure_answer().
 */
#include "webhandlers/webapi/profiles_spreadsheet.h"

#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "configs/constants.h"
#include "webhandlers/commons/outcome_answer.h"
#include "webhandlers/webapi/import_answers.h"

namespace kiosdeck::webhandlers {
namespace {

using httpserver::Request;
using httpserver::Response;

Response download(std::string body, std::string_view file_name) {
  Response response;
  response.headers.set("Content-Type", std::string(XLSX_CONTENT_TYPE));
  // The name goes in as it is, unquoted, blanks included: browsers take the rest of the value.
  response.headers.set("Content-Disposition", fmt::format("attachment; filename={}", file_name));
  response.body = std::move(body);
  return response;
}

}  // namespace

Response profiles_export(const services::ProfileService& profiles, const Request& /*request*/) {
  // The name changes only once a second, so two exports in the same second get the same name.
  const std::string name = fmt::format("Export-{}.xlsx", configs::get_time_now("%Y-%m-%d %H-%M-%S"));
  return download(profiles.export_workbook(), name);
}

Response profiles_import_sample(const services::ProfileService& profiles, const Request& /*request*/) {
  return download(profiles.sample_workbook(), IMPORT_SAMPLE_FILE_NAME);
}

Response profiles_import(const services::ProfileService& profiles, const Request& request) {
  auto upload = ImportUpload::read(request);
  // A refused upload is answered before the service is called, so no row is created.
  if (auto* refusal = std::get_if<services::Error>(&upload)) return failure_answer(*refusal);
  return answer(profiles.import_directly(std::get<ImportUpload>(upload).sheet()),
                [](const spreadsheet::DirectImport& imported) {
                  // The count is of the rows imported only; rows left out are counted nowhere in
                  // the message.
                  nlohmann::ordered_json answer = {
                      {"success", true}, {"message", fmt::format("{} profile telah berhasil di import.", imported.count)}};
                  // Only a sheet with rows left out says more than the plain count.
                  if (!imported.errors.empty()) answer["data"] = {{"errors", row_errors_json(imported.errors)}};
                  return answer;
                });
}

}  // namespace kiosdeck::webhandlers
