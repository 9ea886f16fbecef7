#pragma once
#include <filesystem>
#include <vector>

#include "httpserver/application.h"
#include "services/services.h"

namespace kiosdeck::app {

// The program's route table, tried in order; the last route takes every path. Each handler gets
// the services it serves from `services`.
std::vector<httpserver::Route> make_routes(const std::filesystem::path& html_folder, const services::Services& services);

// The server's limits, and the Server header of its refusals before a route is known.
httpserver::ServerOptions make_server_options();

}  // namespace kiosdeck::app
