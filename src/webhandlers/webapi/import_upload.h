#pragma once
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "httpserver/multipart.h"
#include "httpserver/request.h"
#include "httpserver/response.h"
#include "services/outcome.h"

namespace kiosdeck::webhandlers {

// The form field of a spreadsheet upload.
inline constexpr std::string_view IMPORT_FIELD = "file_import";
inline constexpr std::string_view IMPORT_FILE_REQUIRED = "Input file required.";

// The form of an upload request, parsed once, with its sheet: the first file sent under
// IMPORT_FIELD (a file input left empty sends a part with an empty file name, which is no file).
class ImportUpload {
 public:
  // Either the upload, or why there is none: services::unreadable_sheet() for a body beyond the
  // upload limit, bad_input IMPORT_FILE_REQUIRED when no file came.
  static std::variant<ImportUpload, services::Error> read(const httpserver::Request& request);

  std::string_view sheet() const { return form_.files[file_].second.body; }
  // A plain form field, when sent.
  std::optional<std::string_view> argument(std::string_view name) const;

 private:
  ImportUpload(httpserver::FormData form, std::size_t file) : form_(std::move(form)), file_(file) {}
  httpserver::FormData form_;
  std::size_t file_;  // the sheet's place in form_.files
};

}  // namespace kiosdeck::webhandlers
