/*
 * Writes one Cell as JSON text, choosing the form by which alternative the variant holds.
 */
#include "helpers/cell.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "helpers/json_output.h"

namespace kiosdeck::helpers {

void append_cell_json(const Cell& cell, std::string& out) {
  if (const auto* number = std::get_if<std::int64_t>(&cell)) {
    char buffer[24];
    // 24 bytes hold any int64, whose longest form, the minimum value, is 20 characters.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *number);
    out.append(buffer, end);
  } else if (const auto* real = std::get_if<double>(&cell)) {
    // The real goes through json_dump_to, so NaN and infinity come out as null.
    json_dump_to(nlohmann::ordered_json(*real), out);
  } else if (const auto* text = std::get_if<std::string>(&cell)) {
    json_quote_to(*text, out);
  } else {
    // bool is the only alternative left at this point.
    out += std::get<bool>(cell) ? "true" : "false";
  }
}

}  // namespace kiosdeck::helpers
