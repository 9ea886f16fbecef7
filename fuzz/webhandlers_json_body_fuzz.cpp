// Feeds arbitrary bytes to the readers of the API's JSON bodies (profile rows, settings): each body
// is accepted or refused with an error, never a crash, and what is accepted stays within the depth
// limit and can be written back in the API's form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include <nlohmann/json.hpp>

#include "helpers/json_depth.h"
#include "helpers/json_output.h"
#include "webhandlers/webapi/profile_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kiosdeck::helpers::JSON_MAX_DEPTH;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  try {
    const auto row = kiosdeck::webhandlers::parse_profile_body(body);
    if (kiosdeck::helpers::nested_deeper_than(row, JSON_MAX_DEPTH)) std::abort();
    (void)kiosdeck::helpers::json_dumps(row);
  } catch (const std::exception&) {
  }
  try {
    const auto settings = kiosdeck::helpers::parse_json_limited<nlohmann::ordered_json>(body);
    if (kiosdeck::helpers::nested_deeper_than(settings, JSON_MAX_DEPTH)) std::abort();
    (void)kiosdeck::helpers::json_dumps(settings);
  } catch (const std::exception&) {
  }
  return 0;
}
