#include "webhandlers/webapi/profile_body.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "database/profile_table.h"
#include "helpers/json_depth.h"
#include "helpers/json_truth.h"

namespace kiosdeck::webhandlers {

using Json = nlohmann::ordered_json;

Json parse_profile_body(std::string_view body) {
  Json row;
  try {
    row = helpers::parse_json_limited<Json>(body);
  } catch (const Json::parse_error& error) {
    // The parser's own text may quote the body, which can hold a password: keep it out.
    throw std::invalid_argument("profile body is not valid JSON (at byte " + std::to_string(error.byte) + ")");
  }
  if (!row.is_object()) throw std::invalid_argument(std::string("profile body must be a JSON object, not ") + row.type_name());
  return row;
}

services::ProfileChange read_profile_change(std::string_view text) {
  Json body = parse_profile_body(text);
  services::ProfileChange change;
  const auto raw = body.find(RAW_PASSWORD_KEY);
  if (raw != body.end() && !helpers::json_is_empty_or_false(*raw)) {
    if (!raw->is_string()) throw std::invalid_argument(std::string(RAW_PASSWORD_KEY) + " must be a text");
    change.raw_password = raw->get<std::string>();
  }
  // A null has no stored form; whether that fails depends on whether a row is written.
  for (const auto column : database::PROFILE_COLUMNS) {
    const auto member = body.find(std::string(column));
    if (member != body.end() && member->is_null()) {
      change.null_column = true;
      body.erase(member);
    }
  }
  change.columns = database::profile_update_from_json(body);
  return change;
}

}  // namespace kiosdeck::webhandlers
