#pragma once
#include <optional>

#include "helpers/proxy_address.h"

namespace kiosdeck::database {

std::optional<helpers::ProxyAddress> find_profile_proxy(int profile_id);

}  // namespace kiosdeck::database
