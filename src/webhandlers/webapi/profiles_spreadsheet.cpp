#include "webhandlers/webapi/profiles_spreadsheet.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "configs/constants.h"
#include "httpserver/handler.h"
#include "httpserver/multipart.h"
#include "prettylog/logger.h"
#include "spreadsheet/profile_export.h"
#include "spreadsheet/profile_import.h"
#include "spreadsheet/proxy_column.h"
#include "spreadsheet/sheet_error.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {
namespace {

using httpserver::Request;
using httpserver::Response;

constexpr std::string_view kFileRequired = "Input file required.";
constexpr std::string_view kImportFailed = "Gagal memproses file yang diupload";

Response download(std::string body, std::string_view file_name) {
  Response response;
  response.headers.set("Content-Type", std::string(XLSX_CONTENT_TYPE));
  // The name goes in as it is, unquoted, blanks included: browsers take the rest of the value.
  response.headers.set("Content-Disposition", fmt::format("attachment; filename={}", file_name));
  response.body = std::move(body);
  return response;
}

Response failure(std::string_view message) {
  return BaseHandler::json_output({{"success", false}, {"message", message}});
}

// The first file sent under the field. A file input left empty still sends its part, with an
// empty file name; that part carries no file.
const httpserver::UploadedFile* uploaded_file(const httpserver::FormData& form) {
  for (const auto& [field, file] : form.files)
    if (field == IMPORT_FIELD && !file.filename.empty()) return &file;
  return nullptr;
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
  // The route refuses larger bodies before they are read; this holds when it is reached otherwise.
  if (request.body.size() > httpserver::UPLOAD_BODY_LIMIT) {
    prettylog::root().error("Profiles Import Error: {}", fmt::format("the upload is larger than {} bytes", httpserver::UPLOAD_BODY_LIMIT));
    return failure(kImportFailed);
  }
  std::optional<httpserver::FormData> form;
  if (const auto content_type = request.headers.get("Content-Type"))
    form = httpserver::parse_form_upload(*content_type, request.body);
  const httpserver::UploadedFile* file = form ? uploaded_file(*form) : nullptr;
  if (file == nullptr) return failure(kFileRequired);

  std::size_t count = 0;
  try {
    count = spreadsheet::import_profiles(file->body);
  } catch (const spreadsheet::SheetError& error) {
    prettylog::root().error("Profiles Import Error: {}", error.what());
    return failure(kImportFailed);
  } catch (const spreadsheet::ProxyColumnError& error) {
    return failure(error.what());
  }
  return BaseHandler::json_output({{"success", true}, {"message", fmt::format("{} profile telah berhasil di import.", count)}});
}

}  // namespace kiosdeck::webhandlers
