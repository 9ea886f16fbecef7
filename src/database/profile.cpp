/*
 * Converts profiles between JSON request bodies, database rows, positional SQL parameters and JSON
 * text. Every function walks the columns through for_each_column or for_each_column_pair, so all
 * of them see the same columns in the same order. The std::int64_t field is handled as the Id and
 * is skipped by most conversions. Incoming values are coerced the way the column would store them:
 * text for TEXT columns, a Cell for the others. Arrays, objects, null and integers above the
 * signed 64-bit range are refused with std::invalid_argument, which names the column and the JSON
 * type.
 */
#include "database/profile.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "database/profile_columns.h"
#include "helpers/json_output.h"

namespace kiosdeck::database {
namespace {

using Json = nlohmann::ordered_json;

// Builds the JSON value of whichever alternative the Cell holds.
Json cell_json(const Cell& cell) {
  return std::visit([](const auto& value) { return Json(value); }, cell);
}

// The message carries the column and the JSON type only, e.g. "<column> cannot take a value of
// type array".
[[noreturn]] void refuse(std::string_view column, const Json& value) {
  // The value itself stays out of the message: it may be a password.
  throw std::invalid_argument(std::string(column) + " cannot take a value of type " + value.type_name());
}

// Called only for integer JSON. A signed value returns directly. An unsigned one is read as uint64
// and refused above INT64_MAX: 5 gives 5, 2^63 throws.
std::int64_t body_integer(std::string_view column, const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  const auto number = value.get<std::uint64_t>();
  if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) refuse(column, value);
  return static_cast<std::int64_t>(number);
}

// What a TEXT column makes of the value SQLite is given.
std::string body_text(std::string_view column, const Json& value) {
  // true gives "1", 12 gives "12", and a real is rendered by SQLite's own formatter. The remaining
  // types fall through to refuse().
  switch (value.type()) {
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return value.get<bool>() ? "1" : "0";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return std::to_string(body_integer(column, value));
    case Json::value_t::number_float: {
      // SQLite's own rendering of a real stored in a TEXT column.
      char buffer[64];
      sqlite3_snprintf(sizeof buffer, buffer, "%!.15g", value.get<double>());
      return buffer;
    }
    default: refuse(column, value);
  }
}

// What an INTEGER column is given; the table converts it on storing.
Cell body_cell(std::string_view column, const Json& value) {
  // A string stays text, a boolean becomes 1 or 0, and a real stays a double, so the column's
  // affinity decides on storing.
  switch (value.type()) {
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return std::int64_t{value.get<bool>() ? 1 : 0};
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return body_integer(column, value);
    case Json::value_t::number_float: return value.get<double>();
    default: refuse(column, value);
  }
}

}  // namespace

// A real converts only when it is finite, whole and below 9.2e18 in magnitude, so the cast cannot
// overflow: 3.0 gives 3, 3.5 and 1e19 give nothing. A text must be a whole number with nothing
// around it: "42" and "-7" convert; "", " 42" and "4x" give nothing.
std::optional<std::int64_t> cell_integer(const Cell& cell) {
  if (const auto* number = std::get_if<std::int64_t>(&cell)) return *number;
  if (const auto* truth = std::get_if<bool>(&cell)) return *truth ? 1 : 0;
  if (const auto* real = std::get_if<double>(&cell)) {
    if (std::isfinite(*real) && std::trunc(*real) == *real && std::fabs(*real) < 9.2e18) return static_cast<std::int64_t>(*real);
    return std::nullopt;
  }
  const auto& text = std::get<std::string>(cell);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Unlike the body conversion, a boolean reads as "true"/"false" here, not "1"/"0". A real uses the
// JSON rendering, so 2.5 gives "2.5".
std::string cell_text(const Cell& cell) {
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&cell)) return std::to_string(*number);
  if (const auto* truth = std::get_if<bool>(&cell)) return *truth ? "true" : "false";
  return Json(std::get<double>(cell)).dump();
}

// The Id is ignored, so an update that carries only an Id counts as empty.
bool ProfileUpdate::empty() const {
  bool any = false;
  for_each_column(*this, [&](std::string_view, const auto& field) {
    if constexpr (!std::is_same_v<std::decay_t<decltype(field)>, std::int64_t>) any = any || field.has_value();
  });
  return !any;
}

// Every column is set from the profile, so the result lists all of them.
ProfileUpdate update_of(const Profile& profile) {
  ProfileUpdate update;
  update.Id = profile.Id;
  for_each_column_pair(profile, update, [](std::string_view, const auto& field, auto& given) { given = field; });
  return update;
}

// Only columns the update carries overwrite the profile; unset ones keep their value.
void apply(Profile& profile, const ProfileUpdate& update) {
  for_each_column_pair(profile, update, [](std::string_view, auto& field, const auto& given) {
    if (given) field = *given;
  });
}

// The digit check runs first because from_chars would accept "-5". Signs, blanks and the empty
// text are refused, and a number too large for int64 fails in from_chars and gives nothing.
std::optional<std::int64_t> profile_key(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t key = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return key;
}

// Columns missing from the body stay unset. Keys that are not columns are ignored, and no Id is
// read from the body. Text fields and StoreName go through body_text; the other columns go through
// body_cell.
ProfileUpdate profile_update_from_json(const Json& body) {
  if (!body.is_object()) throw std::invalid_argument(std::string("a profile must be a JSON object, not ") + body.type_name());
  ProfileUpdate update;
  for_each_column(update, [&](std::string_view column, auto& field) {
    using Field = std::decay_t<decltype(field)>;
    if constexpr (!std::is_same_v<Field, std::int64_t>) {
      const auto found = body.find(column);
      if (found == body.end()) return;
      if constexpr (std::is_same_v<Field, std::optional<std::string>>)
        field = body_text(column, *found);
      else if (column == "StoreName")
        field = body_text(column, *found);  // a TEXT column: stored, it reads back as this text
      else
        field = body_cell(column, *found);
    }
  });
  return update;
}

// Writes {"Column": value, ...} in column order, with the separator placed before every field
// except the first. Text fields are quoted; the others go to append_cell_json.
void append_profile_json(const Profile& profile, std::string& out) {
  out += '{';
  bool first = true;
  for_each_column(profile, [&](std::string_view column, const auto& field) {
    if (!first) out += ", ";
    first = false;
    helpers::json_quote_to(column, out);
    out += ": ";
    using Field = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, std::string>)
      helpers::json_quote_to(field, out);
    else
      helpers::append_cell_json(field, out);
  });
  out += '}';
}

std::string profile_json(const Profile& profile) {
  std::string out;
  // The password is the one length counted ahead; the fixed 256 covers the rest, so the string
  // grows less often.
  out.reserve(256 + profile.Password.size());
  append_profile_json(profile, out);
  return out;
}

// Joins the profiles with ", " inside brackets; an empty list gives "[]".
std::string profiles_json(const std::vector<Profile>& profiles) {
  std::string out = "[";
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    if (i > 0) out += ", ";
    append_profile_json(profiles[i], out);
  }
  out += ']';
  return out;
}

// ordered_json keeps the keys in column order; Cell fields go through cell_json.
Json to_json(const Profile& profile) {
  Json json = Json::object();
  for_each_column(profile, [&](std::string_view column, const auto& field) {
    using Field = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, Cell>)
      json[std::string(column)] = cell_json(field);
    else
      json[std::string(column)] = field;
  });
  return json;
}

}  // namespace kiosdeck::database

namespace kiosdeck::database {

// Leaves out the Id and keeps column order, so the values line up with positional parameters
// listed in that same order.
std::vector<SqlValue> column_values(const Profile& profile) {
  std::vector<SqlValue> values;
  values.reserve(13);
  for_each_column(profile, [&](std::string_view, const auto& field) {
    if constexpr (!std::is_same_v<std::decay_t<decltype(field)>, std::int64_t>) values.push_back(sql_value(field));
  });
  return values;
}

// Every column must be present. The Id must be an integer, and text fields must hold text. Other
// fields take text, a real or an integer; null or any other type is refused.
Profile profile_from_row(const Row& row) {
  Profile profile;
  for_each_column(profile, [&](std::string_view column, auto& field) {
    const auto found = row.find(column);
    if (found == row.end()) throw std::invalid_argument("a profile row lacks the column " + std::string(column));
    const Json& value = *found;
    using Field = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, std::int64_t>) {
      if (!value.is_number_integer()) throw std::invalid_argument("a profile's Id must be an integer");
      field = value.get<std::int64_t>();
    } else if constexpr (std::is_same_v<Field, std::string>) {
      // TEXT affinity: whatever was stored reads back as text.
      if (!value.is_string()) refuse(column, value);
      field = value.get<std::string>();
    } else {
      if (value.is_string())
        field = value.get<std::string>();
      else if (value.is_number_float())
        field = value.get<double>();
      else if (value.is_number_integer())
        field = value.get<std::int64_t>();
      else
        refuse(column, value);
    }
  });
  return profile;
}

}  // namespace kiosdeck::database
