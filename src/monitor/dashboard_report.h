#pragma once
#include <nlohmann/json.hpp>

namespace kiosdeck::monitor {

// The dashboard totals from the Profiles table as it is now (updates still waiting in the batch
// are not in it), read in one database scope:
//   total_profiles, total_profiles_shopee, total_profiles_bukalapak, total_profiles_tokopedia,
//   total_Saldo, total_NotifOrderPending, total_NotifChat, total_NotifComment, version.
// Counts take rows of every activity state whose Type is exactly one of the three texts; sums
// take only values above 0, so failure codes add nothing. Database errors reach the caller.
nlohmann::ordered_json get_dashboard_report();

}  // namespace kiosdeck::monitor
