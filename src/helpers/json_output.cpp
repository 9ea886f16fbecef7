#include "helpers/json_output.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "helpers/utf8.h"

namespace kiosdeck::helpers {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char32_t kReplacement = 0xFFFD;

void put_u16(char32_t unit, std::string& out) {
  out += "\\u";
  out += kHex[(unit >> 12) & 0xF];
  out += kHex[(unit >> 8) & 0xF];
  out += kHex[(unit >> 4) & 0xF];
  out += kHex[unit & 0xF];
}

void put_code_point(char32_t cp, std::string& out) {
  // Code points above U+FFFF become a surrogate pair. For U+1F600, subtracting 0x10000 gives
  // 0xF600, so the pair is D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    put_u16(0xD800 + (cp >> 10), out);
    put_u16(0xDC00 + (cp & 0x3FF), out);
  } else {
    put_u16(cp, out);
  }
}

// Decodes one UTF-8 sequence at text[i]; on a malformed sequence consumes one byte and gives
// U+FFFD, so a broken store name still yields a valid answer.
char32_t decode_utf8(std::string_view text, std::size_t& i) {
  // Indexed by sequence length, this masks off the lead byte's length marker bits. Index 0 is
  // never used, because a length of 0 returns early.
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  const std::size_t length = utf8_sequence_length(text, i);
  if (length == 0) {
    ++i;
    return kReplacement;
  }
  char32_t cp = static_cast<unsigned char>(text[i]) & kLeadBits[length];
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += length;
  return cp;
}

void put_number(const nlohmann::ordered_json& value, std::string& out) {
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // JSON has no NaN or infinity, so these are written as null.
    if (!std::isfinite(d)) {
      out += "null";
      return;
    }
  }
  out += value.dump();
}

}  // namespace

void json_quote_to(std::string_view text, std::string& out) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          // Other control bytes, and DEL, are escaped so that the text stays printable.
          if (c < 0x20 || c == 0x7F) {
            put_u16(c, out);
          } else {
            out += static_cast<char>(c);
          }
      }
      continue;
    }
    // After this call, i has moved past the whole sequence, or past one byte if it was malformed.
    put_code_point(decode_utf8(text, i), out);
  }
  out += '"';
}

void json_dump_to(const nlohmann::ordered_json& value, std::string& out) {
  using value_t = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case value_t::object: {
      out += '{';
      bool first = true;
      // items() walks members in ordered_json's insertion order, and each key is quoted with the
      // same escaping as values.
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        json_quote_to(key, out);
        out += ": ";
        json_dump_to(member, out);
      }
      out += '}';
      return;
    }
    case value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ", ";
        first = false;
        json_dump_to(element, out);
      }
      out += ']';
      return;
    }
    case value_t::string:
      json_quote_to(value.get_ref<const std::string&>(), out);
      return;
    case value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case value_t::number_integer:
    case value_t::number_unsigned:
    case value_t::number_float:
      put_number(value, out);
      return;
    case value_t::null:
    // A discarded value, such as one left by a parse callback, is written as null.
    case value_t::discarded:
      out += "null";
      return;
    case value_t::binary:
      // Binary values have no JSON text form, so this throws instead of writing anything.
      throw std::invalid_argument("binary values have no JSON text");
  }
}

std::string json_dumps(const nlohmann::ordered_json& value) {
  std::string out;
  json_dump_to(value, out);
  return out;
}

}  // namespace kiosdeck::helpers
