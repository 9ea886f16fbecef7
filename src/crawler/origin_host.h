#pragma once
#include <string>
#include <string_view>

namespace kiosdeck::crawler {

// The host of an origin such as "https://seller.shopee.co.id" or "http://127.0.0.1:8080": no scheme,
// no port, no user, lower case.
std::string origin_host(std::string_view origin);

}  // namespace kiosdeck::crawler
