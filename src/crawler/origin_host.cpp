/*
 * Cuts the scheme, everything after the authority, the user info and the port, in that order, and
 * lower-cases what is left.
 */
#include "crawler/origin_host.h"

#include "helpers/ascii.h"

namespace kiosdeck::crawler {

std::string origin_host(std::string_view origin) {
  if (const auto scheme = origin.find("://"); scheme != std::string_view::npos) origin.remove_prefix(scheme + 3);
  origin = origin.substr(0, origin.find_first_of("/?#"));
  if (const auto at = origin.rfind('@'); at != std::string_view::npos) origin.remove_prefix(at + 1);
  if (origin.starts_with('[')) {
    // A bracketed IPv6 host keeps its brackets, since its colons are not a port.
    origin = origin.substr(0, origin.find(']') + 1);
  } else {
    origin = origin.substr(0, origin.find(':'));
  }
  return helpers::ascii_lower(origin);
}

}  // namespace kiosdeck::crawler
