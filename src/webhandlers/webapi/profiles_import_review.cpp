#include "webhandlers/webapi/profiles_import_review.h"

#include <utility>
#include <variant>

#include "webhandlers/commons/outcome_answer.h"
#include "webhandlers/webapi/import_answers.h"
#include "webhandlers/webapi/import_upload.h"

namespace kiosdeck::webhandlers {
namespace {

using httpserver::Request;
using httpserver::Response;

spreadsheet::MatchingRows matching_choice(const ImportUpload& upload) {
  const auto value = upload.argument(MATCHING_FIELD);
  return value && *value == "update" ? spreadsheet::MatchingRows::update : spreadsheet::MatchingRows::skip;
}

}  // namespace

Response profiles_import_preview(const services::ProfileService& profiles, const Request& request) {
  auto upload = ImportUpload::read(request);
  if (auto* refusal = std::get_if<services::Error>(&upload)) return failure_answer(*refusal);
  return answer(profiles.preview_import(std::get<ImportUpload>(upload).sheet()), [](const spreadsheet::ImportPlan& plan) {
    return nlohmann::ordered_json{{"success", true}, {"message", plan_message(plan)}, {"data", plan_json(plan)}};
  });
}

Response profiles_import_confirm(const services::ProfileService& profiles, const Request& request) {
  auto upload = ImportUpload::read(request);
  if (auto* refusal = std::get_if<services::Error>(&upload)) return failure_answer(*refusal);
  const ImportUpload& sheet = std::get<ImportUpload>(upload);
  return answer(profiles.confirm_import(sheet.sheet(), matching_choice(sheet)),
                [](const spreadsheet::ImportOutcome& outcome) {
                  return nlohmann::ordered_json{
                      {"success", true}, {"message", outcome_message(outcome)}, {"data", outcome_json(outcome)}};
                });
}

}  // namespace kiosdeck::webhandlers
