/*
 * Decodes the request's query string afresh on every lookup; repeated names keep their order, and
 * the single-value lookup returns the last of them.
 */
#include "httpserver/request.h"

#include "httpserver/url.h"

namespace kiosdeck::httpserver {

std::vector<std::string> Request::query_arguments(std::string_view name) const {
  std::vector<std::string> values;
  for (auto& [key, value] : parse_query(query)) {
    if (key == name) values.push_back(std::move(value));
  }
  return values;
}

std::optional<std::string> Request::query_argument(std::string_view name) const {
  auto values = query_arguments(name);
  if (values.empty()) return std::nullopt;
  return std::move(values.back());
}

}  // namespace kiosdeck::httpserver
