#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helpers/utf8.h"

namespace kiosdeck::httpserver {

// Percent-decodes `text`. With `plus_is_space` a '+' becomes a blank (form encoding).
// A '%' not followed by two hexadecimal digits stays as it is.
std::string url_unescape(std::string_view text, bool plus_is_space = false);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
using helpers::is_valid_utf8;

struct SplitTarget {
  std::string_view path;
  std::string_view query;
};
// Splits a request target at its first '?'.
SplitTarget split_target(std::string_view target);

// Name/value pairs of an application/x-www-form-urlencoded text, in order, decoded.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);

}  // namespace kiosdeck::httpserver
