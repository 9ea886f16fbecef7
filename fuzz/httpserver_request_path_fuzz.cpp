// Feeds arbitrary request targets through what the server does with them before a handler runs:
// splitting path and query, matching the interface's route table, decoding groups and query
// arguments, and reading Host and Origin values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "httpserver/headers.h"
#include "httpserver/request.h"
#include "httpserver/request_guard.h"
#include "httpserver/router.h"
#include "httpserver/url.h"

namespace {

const kiosdeck::httpserver::Router& routes() {
  static const kiosdeck::httpserver::Router router({
      "/api/profiles/?([0-9,]*)",
      "/api/profile/([0-9]*)/([a-zA-Z0-9_-]*)",
      "/api/dashboard",
      "/api/bot/(start|stop|status)",
      "/api/auto_login/([0-9,]+|all|unlogin)",
      "/api/system/([a-zA-Z0-9_-]*)",
      "/api/settings",
      "/api/setting_chromedriver",
      "/ws",
      "/",
      "/(.*)",
  });
  return router;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kiosdeck::httpserver;
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  const auto [path, query] = split_target(target);
  if (path.size() + (query.size() + (path.size() < target.size() ? 1 : 0)) != target.size()) std::abort();

  const std::string decoded = url_unescape(path);
  if (decoded.size() > path.size()) std::abort();
  (void)is_valid_utf8(decoded);

  const auto match = routes().match(path);
  // Every path that starts with '/' is taken by the last route (line breaks never reach the
  // router: the HTTP parser refuses them in a request target).
  if (!path.empty() && path.front() == '/' && path.find('\n') == std::string_view::npos && !match) std::abort();
  if (match && match->index == 10 && match->args.at(0) != url_unescape(path.substr(1))) std::abort();

  Request request;
  request.query = std::string(query);
  (void)request.query_arguments("id");

  (void)host_allowed(target, 9915);
  (void)parse_origin(target);
  Headers headers;
  headers.add("Host", std::string(path));
  headers.add("Origin", std::string(query));
  (void)cross_site_refusal(headers);
  (void)origin_matches_host(headers);
  return 0;
}
