#pragma once
#include <string_view>

#include "httpserver/request.h"
#include "httpserver/response.h"
#include "services/profile_service.h"

namespace kiosdeck::webhandlers {

// The import in two steps, for the page: see what a sheet holds, then import it. Both take the
// sheet as the direct import does (multipart/form-data, field file_import) and refuse the same
// way ("Input file required.", "Gagal memproses file yang diupload"); the file is read from the
// request and kept nowhere, so the page sends it again to confirm.

// The plain form field that says what to do with rows naming an existing profile: "update"
// updates them; anything else, or none, skips them.
inline constexpr std::string_view MATCHING_FIELD = "matching";

// `profiles_import_preview`: writes nothing; answers {"success": true, "message": counts,
// "data": {"new": [...], "matching": [...], "errors": [...]}} (see import_answers.h).
httpserver::Response profiles_import_preview(const services::ProfileService& profiles, const httpserver::Request& request);

// `profiles_import_confirm`: imports the good rows (new shops; rows naming an existing profile
// skipped or updated), answers {"success": true, "message": what was done,
// "data": {"inserted", "updated", "skipped", "errors"}}; open pages hear of every profile.
httpserver::Response profiles_import_confirm(const services::ProfileService& profiles, const httpserver::Request& request);

}  // namespace kiosdeck::webhandlers
