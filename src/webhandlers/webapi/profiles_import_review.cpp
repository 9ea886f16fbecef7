/*
 * Runs the import in two steps for the page, and both handlers read the upload again.
 * profiles_import_preview asks spreadsheet::preview_import for a plan and reports it without
 * writing anything. profiles_import_confirm runs commit_import with the matching choice from a
 * form field. It then broadcasts every inserted and updated profile and every proxy that was set.
 * A SheetError in either step is answered as an unreadable upload.
 */
#include "webhandlers/webapi/profiles_import_review.h"

#include <utility>
#include <variant>

#include "spreadsheet/import_plan.h"
#include "spreadsheet/sheet_error.h"
#include "webhandlers/commons/base_handler.h"
#include "webhandlers/webapi/import_answers.h"
#include "webhandlers/webapi/import_upload.h"
#include "webhandlers/webapi/proxies_actions.h"
#include "webhandlers/websocket/ws_broadcaster.h"

namespace kiosdeck::webhandlers {
namespace {

using httpserver::Request;
using httpserver::Response;

spreadsheet::MatchingRows matching_choice(const ImportUpload& upload) {
  const auto value = upload.argument(MATCHING_FIELD);
  // Only the exact text "update" updates; "Update", an empty value or no field at all falls back
  // to skip.
  return value && *value == "update" ? spreadsheet::MatchingRows::update : spreadsheet::MatchingRows::skip;
}

}  // namespace

Response profiles_import_preview(const Request& request) {
  auto upload = ImportUpload::read(request);
  if (auto* refusal = std::get_if<Response>(&upload)) return std::move(*refusal);
  spreadsheet::ImportPlan plan;
  try {
    plan = spreadsheet::preview_import(std::get<ImportUpload>(upload).sheet());
  } catch (const spreadsheet::SheetError& error) {
    return unreadable_upload(error.what());
  }
  return BaseHandler::json_output({{"success", true}, {"message", plan_message(plan)}, {"data", plan_json(plan)}});
}

Response profiles_import_confirm(const Request& request) {
  auto upload = ImportUpload::read(request);
  if (auto* refusal = std::get_if<Response>(&upload)) return std::move(*refusal);
  const ImportUpload& sheet = std::get<ImportUpload>(upload);
  spreadsheet::ImportOutcome outcome;
  try {
    outcome = spreadsheet::commit_import(sheet.sheet(), matching_choice(sheet));
  } catch (const spreadsheet::SheetError& error) {
    return unreadable_upload(error.what());
  }
  // The broadcasts start only after commit_import returns, so a sheet that throws announces
  // nothing.
  for (const auto& row : outcome.inserted) WSBroadcaster::add_action_message("INSERTED_PROFILE", database::to_json(row));
  for (const auto& row : outcome.updated) WSBroadcaster::add_action_message("UPDATED_PROFILE", database::to_json(row));
  for (const auto id : outcome.proxies_set) announce_stored_proxy(id);
  return BaseHandler::json_output(
      {{"success", true}, {"message", outcome_message(outcome)}, {"data", outcome_json(outcome)}});
}

}  // namespace kiosdeck::webhandlers
