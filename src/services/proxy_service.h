#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/outcome.h"

namespace kiosdeck::services {

// What the address echo saw through a proxy.
struct ProxyEcho {
  std::string ip;
  std::int64_t ms = 0;
};

// Each profile's proxy. A proxy's password never leaves this service: every proxy it gives is
// masked (the password as ***). `key` is a path segment: digits name a profile, anything else
// (empty included) names none and fails not_found "ID Not Found!".
class ProxyService {
 public:
  // (profile id, masked proxy) of the profiles that have one, in the store's order.
  std::vector<std::pair<std::int64_t, std::string>> list() const;

  // The profile's masked proxy, "" when it has none; failed with the store's text when the stored
  // proxy cannot be read.
  Outcome<std::string> find(std::string_view key) const;

  // Stores `text` as the profile's proxy ("" removes it) and gives it masked. `text` is nothing
  // when the request's "proxy" was no text (bad_input). A text that is not a proxy address is
  // bad_input with what is wrong, and nothing is stored. A masked password (***) keeps the stored
  // one when scheme, host, port and user are unchanged. Queues UPDATED_PROXY {"Id", "proxy"} after
  // a change.
  Outcome<std::string> put(std::string_view key, const std::optional<std::string>& text) const;

  // Queues UPDATED_PROXY for a profile whose proxy was stored elsewhere (an import), as put does.
  void announce_stored(std::int64_t id) const;

  // Asks the address echo (KIOSDECK_PROXY_ECHO_URL) through the profile's proxy; failed with the
  // reason (no proxy, a refused password, a proxy that does not answer, an unreadable echo).
  Outcome<ProxyEcho> test(std::string_view key) const;
};

}  // namespace kiosdeck::services
