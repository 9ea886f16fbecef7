#include "database/proxy_model.h"

namespace kiosdeck::database {

std::optional<helpers::ProxyAddress> find_profile_proxy(int) { return std::nullopt; }

}  // namespace kiosdeck::database
