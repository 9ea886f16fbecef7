/*
 * Builds the state shared by all connections: it keeps the routes and compiles the router from
 * their patterns in the same order, so a Match index selects its Route.
 */
#include "httpserver/server_core.h"

namespace kiosdeck::httpserver::detail {
namespace {

std::vector<std::string> patterns_of(const std::vector<Route>& routes) {
  std::vector<std::string> patterns;
  patterns.reserve(routes.size());
  for (const auto& route : routes) patterns.push_back(route.pattern);
  return patterns;
}

}  // namespace

// router reads the member routes after it has been filled, which holds because routes is declared,
// and so initialized, before router.
ServerCore::ServerCore(std::vector<Route> routes_in, ServerOptions options_in, boost::asio::io_context& io)
    : routes(std::move(routes_in)),
      router(patterns_of(routes)),
      options(std::move(options_in)),
      loop(std::make_shared<LoopHandle>(io)) {}

}  // namespace kiosdeck::httpserver::detail
