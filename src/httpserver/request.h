#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "httpserver/headers.h"

namespace kiosdeck::httpserver {

// One HTTP request as a handler sees it: plain values, no socket.
struct Request {
  std::string method;   // as sent, e.g. "GET"
  std::string target;   // the request target as sent: path and query, still percent-encoded
  std::string path;     // the target before '?', still percent-encoded
  std::string query;    // the target after '?', without it; empty when there is none
  Headers headers;
  std::string body;
  std::string remote_ip;
  // The route's groups, percent-decoded; a group that matched nothing is "".
  std::vector<std::string> args;

  // The last value of a query argument (form-decoded: '+' is a blank), if present.
  std::optional<std::string> query_argument(std::string_view name) const;
  std::vector<std::string> query_arguments(std::string_view name) const;
};

}  // namespace kiosdeck::httpserver
