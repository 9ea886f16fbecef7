#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "crawler/json_fields.h"

namespace kiosdeck::crawler {

// JSON text with ", " between items and ": " after each key, characters outside ASCII written as \uXXXX:
// the form Tokopedia's web client sends, kept byte for byte.
std::string spaced_json(const Json& value);

// One operation of a GraphQL request.
struct GqlOperation {
  std::string_view operation_name;
  Json variables;
  std::string_view query;
};

// The body of a GraphQL request: a list of objects with "operationName", "variables" and "query", in
// that order, written as spaced_json.
std::string gql_body(const std::vector<GqlOperation>& operations);

// A date as dd-mm-yyyy.
std::string dd_mm_yyyy(std::chrono::year_month_day date);

// The "parameters" text of the discussion widget: the seven days up to `today`.
std::string discussion_parameters(std::chrono::year_month_day today);

// Today's date in local time.
std::chrono::year_month_day local_today();

}  // namespace kiosdeck::crawler
