#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "helpers/cell.h"
#include "httpclient/http_session.h"

namespace kiosdeck::crawler {

using Json = nlohmann::ordered_json;

// An answer arrived but its body is not JSON text.
class BodyNotJson : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A field of an answer cannot be read: a container on its path is not an object, or the value has the
// wrong kind.
class FieldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A key on a field's path is missing.
class MissingKey : public FieldError {
 public:
  explicit MissingKey(std::string key) : FieldError("missing key '" + key + "'"), key_(std::move(key)) {}
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// Outside text quoted in a message, cut to `shown` bytes with "..." after: a parser's message can quote
// a megabyte-long token, and a log line should not.
std::string clipped(std::string_view text, size_t shown = 200);

// The answer's body as JSON; BodyNotJson when it is not JSON text.
Json parse_json_body(const httpclient::Response& response);

// The value at a dotted path such as "data.balance"; MissingKey or FieldError.
const Json& field(const Json& value, std::string_view dotted_path);

// A JSON number, or a text holding a decimal number, truncated toward zero; FieldError otherwise.
std::int64_t truncated_number(const Json& value);

// A whole number written in decimal: optional white space around it and an optional sign, digits only
// ("7", " -12 ", "+3"); FieldError for anything else, fractions and exponents included, or out of range.
std::int64_t whole_number(std::string_view text);

// A counter as the marketplaces send it: a JSON number truncated toward zero, or a text holding a whole
// decimal number (whole_number); FieldError for every other kind, true/false and null included.
std::int64_t integer_value(const Json& value);

// A value taken as the answer gives it: a text, a number or true/false. Null, a list or an object is a
// value of the wrong kind (FieldError): the profile's row has no place for it.
const Json& scalar_value(const Json& value);
// The same value as a result field holds it; a whole number beyond the 64-bit signed range has no
// place in the table either (FieldError).
helpers::Cell scalar_cell(const Json& value);

// A value as it is written into a path or a query, not yet URL-encoded: a text unchanged, numbers in
// plain decimal, true/false/null as True/False/None.
std::string plain_text(const Json& value);

// Every byte outside the URL's unreserved characters as %XX, so no value can change the URL's shape.
std::string url_encode(std::string_view text);

// Whether a parsed body counts as empty for the log: null, false, zero, "", [] or {}.
bool is_empty_value(const Json& value);

}  // namespace kiosdeck::crawler
