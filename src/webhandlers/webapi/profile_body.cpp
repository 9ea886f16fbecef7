#include "webhandlers/webapi/profile_body.h"

#include <stdexcept>
#include <string>

#include "encryption/cipher.h"
#include "helpers/json_depth.h"
#include "helpers/json_truth.h"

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

bool is_given(const database::Value& value) { return !helpers::json_is_empty_or_false(value); }

void encipher_raw_password(database::Row& row) {
  const auto raw = row.find(RAW_PASSWORD_KEY);
  if (raw == row.end() || !is_given(*raw)) return;
  if (!raw->is_string()) throw std::invalid_argument(std::string(RAW_PASSWORD_KEY) + " must be a text");
  // Enciphered before Password is touched, so a refused password leaves the row as it came.
  std::string cipher_text = encryption::encrypt(raw->get_ref<const std::string&>());
  row["Password"] = std::move(cipher_text);
}

}  // namespace kiosdeck::webhandlers
