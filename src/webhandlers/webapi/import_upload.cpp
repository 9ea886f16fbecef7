/*
 * Turns a request into an ImportUpload by checking the body size, then parsing the multipart form
 * when a Content-Type header is sent. It keeps the whole form together with the index of the first
 * file under IMPORT_FIELD that has a file name, so sheet() and argument() both read from that one
 * parsed form.
 */
#include "webhandlers/webapi/import_upload.h"

#include <fmt/format.h>

#include "httpserver/handler.h"
#include "services/profile_service.h"

namespace kiosdeck::webhandlers {

std::variant<ImportUpload, services::Error> ImportUpload::read(const httpserver::Request& request) {
  // The route refuses larger bodies before they are read; this holds when it is reached otherwise.
  if (request.body.size() > httpserver::UPLOAD_BODY_LIMIT)
    return services::unreadable_sheet(fmt::format("the upload is larger than {} bytes", httpserver::UPLOAD_BODY_LIMIT));
  std::optional<httpserver::FormData> form;
  // Without a Content-Type header the form stays empty, and the request ends in the missing-file
  // answer.
  if (const auto content_type = request.headers.get("Content-Type"))
    form = httpserver::parse_form_upload(*content_type, request.body);
  if (form) {
    for (std::size_t index = 0; index < form->files.size(); ++index) {
      const auto& [field, file] = form->files[index];
      if (field == IMPORT_FIELD && !file.filename.empty()) return ImportUpload(std::move(*form), index);
    }
  }
  return services::bad_input(std::string(IMPORT_FILE_REQUIRED));
}

std::optional<std::string_view> ImportUpload::argument(std::string_view name) const {
  if (const std::string* value = form_.first_argument(name)) return std::string_view(*value);
  return std::nullopt;
}

}  // namespace kiosdeck::webhandlers
