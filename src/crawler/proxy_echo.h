#pragma once
#include <cstdint>
#include <string>

#include "helpers/proxy_address.h"

namespace kiosdeck::crawler {

// What an address echo said when asked through a proxy.
struct ProxyEcho {
  bool success = false;
  std::string ip;       // the address the echo saw (the proxy's way out), when success
  std::int64_t ms = 0;  // the request's round trip in milliseconds, when success
  std::string message;  // Indonesian, when not success; never quotes the proxy's password
};

// Asks `echo_url` for the caller's address through `proxy`, one request, with the checks' time-outs.
// The echo answers the address as plain text or as a JSON object with the key "ip". A refused
// password, a proxy that does not answer and an echo that cannot be reached or read each get their
// own message. Blocks for up to the time-outs; never throws for what the network does.
ProxyEcho ask_address_through(const helpers::ProxyAddress& proxy, const std::string& echo_url);

}  // namespace kiosdeck::crawler
