#pragma once
#include <chrono>
#include <string_view>

namespace kiosdeck::httpserver {

// One record per answered request on the access logger: INFO below 400, WARNING for 400-499,
// ERROR from 500 ("404 GET /x (127.0.0.1) 0.52ms").
void log_access(int status, std::string_view method, std::string_view target, std::string_view remote_ip,
                std::chrono::steady_clock::duration elapsed);

}  // namespace kiosdeck::httpserver
