#pragma once
#include <optional>
#include <stdexcept>
#include <string>

#include "helpers/proxy_address.h"
#include "spreadsheet/profile_sheet.h"

namespace kiosdeck::spreadsheet {

// A text of the proxy column that is no proxy address; the message names the sheet row and what is
// wrong, never the password.
class ProxyColumnError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// Makes every non-empty proxy text of `rows` the cipher text the proxy table stores: an exported
// cipher text of a proxy as it is, an address typed in plain text enciphered. Throws
// ProxyColumnError for the first text that is neither, before anything is stored.
void encipher_proxies(ProfileRows& rows);

// The proxy column's text for one exported profile: the address in plain text when it holds no
// password, else its cipher text (a sheet never holds a proxy password in clear); "" without proxy.
std::string exported_proxy(const std::optional<helpers::ProxyAddress>& proxy);

}  // namespace kiosdeck::spreadsheet
