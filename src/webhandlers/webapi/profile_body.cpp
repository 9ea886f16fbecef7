#include "webhandlers/webapi/profile_body.h"

#include <stdexcept>
#include <string>

#include "helpers/json_depth.h"

namespace kiosdeck::webhandlers {

database::Row parse_profile_body(std::string_view body) {
  database::Row row;
  try {
    row = helpers::parse_json_limited<database::Row>(body);
  } catch (const database::Row::parse_error& error) {
    // The parser's own text may quote the body, which can hold a password: keep it out.
    throw std::invalid_argument("profile body is not valid JSON (at byte " + std::to_string(error.byte) + ")");
  }
  if (!row.is_object()) throw std::invalid_argument(std::string("profile body must be a JSON object, not ") + row.type_name());
  return row;
}

}  // namespace kiosdeck::webhandlers
