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

// Checks one proxy cell, trimmed in place: nullopt for an empty cell, an exported cipher text of a
// proxy or an address typed in plain text; otherwise what is wrong (never quoting the password).
std::optional<std::string> proxy_cell_problem(std::string& text);

// The cipher text the proxy table stores for a non-empty cell that passed proxy_cell_problem.
// A plain address costs one key derivation.
std::string proxy_cell_cipher(const std::string& text);

// Makes every non-empty proxy text of `rows` the cipher text the proxy table stores: an exported
// cipher text of a proxy as it is, an address typed in plain text enciphered. Throws
// ProxyColumnError for the first text that is neither, before anything is stored.
void encipher_proxies(ProfileRows& rows);

// The proxy column's text for one exported profile: the address in plain text when it holds no
// password, else its cipher text (a sheet never holds a proxy password in clear); "" without proxy.
std::string exported_proxy(const std::optional<helpers::ProxyAddress>& proxy);

}  // namespace kiosdeck::spreadsheet
