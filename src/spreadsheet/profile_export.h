#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "database/profile.h"
#include "helpers/proxy_address.h"

namespace kiosdeck::spreadsheet {

// The export workbook: the header row, then each profile's Name, Type, Username and Password (the
// stored cipher text) in the order given, and its proxy from `proxies` (keyed by Id) in column E.
std::string profiles_workbook(const std::vector<database::Profile>& profiles,
                              const std::map<std::int64_t, helpers::ProxyAddress>& proxies = {});

// The export of every stored profile, in ascending Id. Throws database::DatabaseError.
std::string export_profiles_workbook();

// The sample workbook: the header row and the three default profiles with the user name
// "username_atau_email" and the password "raw_password_text".
std::string sample_profiles_workbook();

}  // namespace kiosdeck::spreadsheet
