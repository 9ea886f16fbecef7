/*
 * Keeps header fields as an ordered list of name/value pairs and finds them by a linear,
 * case-insensitive scan. set() keeps a single field of a name, while add() lets names repeat.
 */
#include "httpserver/headers.h"

#include <algorithm>

namespace kiosdeck::httpserver {

std::optional<std::string_view> Headers::get(std::string_view name) const {
  for (const auto& [key, value] : fields_) {
    if (iequals(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::size_t Headers::count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(fields_.begin(), fields_.end(), [&](const Field& f) { return iequals(f.first, name); }));
}

void Headers::set(std::string name, std::string value) {
  // Erasing first means set("content-type", ...) also removes an earlier "Content-Type" field.
  erase(name);
  fields_.emplace_back(std::move(name), std::move(value));
}

void Headers::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void Headers::erase(std::string_view name) {
  std::erase_if(fields_, [&](const Field& f) { return iequals(f.first, name); });
}

}  // namespace kiosdeck::httpserver
