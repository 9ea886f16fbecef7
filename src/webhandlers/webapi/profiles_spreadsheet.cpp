#include "webhandlers/webapi/profiles_spreadsheet.h"

#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "configs/constants.h"
#include "spreadsheet/profile_export.h"
#include "spreadsheet/profile_import.h"
#include "spreadsheet/sheet_error.h"
#include "webhandlers/commons/base_handler.h"
#include "webhandlers/webapi/import_answers.h"
#include "webhandlers/webapi/import_upload.h"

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

Response profiles_export(const Request& /*request*/) {
  const std::string name = fmt::format("Export-{}.xlsx", configs::get_time_now("%Y-%m-%d %H-%M-%S"));
  return download(spreadsheet::export_profiles_workbook(), name);
}

Response profiles_import_sample(const Request& /*request*/) {
  return download(spreadsheet::sample_profiles_workbook(), IMPORT_SAMPLE_FILE_NAME);
}

Response profiles_import(const Request& request) {
  auto upload = ImportUpload::read(request);
  if (auto* refusal = std::get_if<Response>(&upload)) return std::move(*refusal);

  spreadsheet::DirectImport imported;
  try {
    imported = spreadsheet::import_profiles_reporting(std::get<ImportUpload>(upload).sheet());
  } catch (const spreadsheet::SheetError& error) {
    return unreadable_upload(error.what());
  }
  nlohmann::ordered_json answer = {{"success", true}, {"message", fmt::format("{} profile telah berhasil di import.", imported.count)}};
  // Only a sheet with rows left out says more than the plain count.
  if (!imported.errors.empty()) answer["data"] = {{"errors", row_errors_json(imported.errors)}};
  return BaseHandler::json_output(answer);
}

}  // namespace kiosdeck::webhandlers
