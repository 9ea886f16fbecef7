#pragma once
#include <string_view>

#include "httpserver/request.h"
#include "httpserver/response.h"
#include "services/profile_service.h"
#include "webhandlers/webapi/import_upload.h"

namespace kiosdeck::webhandlers {

// The profile spreadsheet commands of the system route (/api/system/<command>). Each runs on a
// request worker thread: it reads the request, calls the profile service once and writes the
// answer; an error the service does not answer itself (database, a password that cannot be
// enciphered) leaves it for the frame's 500 answer.

inline constexpr std::string_view XLSX_CONTENT_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
inline constexpr std::string_view IMPORT_SAMPLE_FILE_NAME = "Import Profiles Sample.xlsx";

// `profiles_export`: every profile as a workbook download named "Export-<local time>.xlsx".
httpserver::Response profiles_export(const services::ProfileService& profiles, const httpserver::Request& request);

// `profiles_import_sample`: the sample workbook download "Import Profiles Sample.xlsx".
httpserver::Response profiles_import_sample(const services::ProfileService& profiles, const httpserver::Request& request);

// `profiles_import`: creates a profile per row of the workbook uploaded (multipart/form-data) under
// the field file_import; answers JSON with the count, "Input file required." or
// "Gagal memproses file yang diupload". Rows whose password the cipher cannot hold are left out
// and listed under data.errors (row number and reason); the count is of the rows imported.
httpserver::Response profiles_import(const services::ProfileService& profiles, const httpserver::Request& request);

}  // namespace kiosdeck::webhandlers
