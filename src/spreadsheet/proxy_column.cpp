/*
 * Converts the proxy column between sheet text and the cipher text the proxy table stores. On
 * import, a text that already deciphers to an address is kept and any other is parsed and
 * enciphered. On export, an address is written in clear only when it has no password.
 */
#include "spreadsheet/proxy_column.h"

#include <fmt/format.h>

#include "database/proxy_model.h"
#include "encryption/cipher.h"
#include "helpers/text.h"

namespace kiosdeck::spreadsheet {
namespace {

// A cipher text of ours that holds a proxy address; nullopt for any other text.
std::optional<helpers::ProxyAddress> exported_address(const std::string& text) {
  // Any exception from deciphering or parsing means the text is no exported proxy.
  try {
    return helpers::parse_proxy_address(encryption::decrypt(text)).address;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void encipher_proxies(ProfileRows& rows) {
  for (auto& [index, texts] : rows.filled) {
    const std::string text = helpers::trim_whitespace(texts.proxy);
    // Cleared first, so a text that is only whitespace ends up empty.
    texts.proxy.clear();
    if (text.empty()) continue;
    if (exported_address(text)) {
      texts.proxy = text;
      continue;
    }
    const std::size_t sheet_row = index + 2;
    auto parsed = helpers::parse_proxy_address(text);
    if (!parsed.address) throw ProxyColumnError(fmt::format("Proxy di baris {}: {}", sheet_row, parsed.error));
    if (parsed.address->password == helpers::MASKED_PASSWORD)
      throw ProxyColumnError(fmt::format("Proxy di baris {}: kata sandi tertulis ***; tulis kata sandi proxy-nya.", sheet_row));
    texts.proxy = database::ProxyModel::encipher(*parsed.address);
  }
}

std::string exported_proxy(const std::optional<helpers::ProxyAddress>& proxy) {
  if (!proxy) return {};
  if (proxy->password.empty()) return helpers::proxy_url_with_credentials(*proxy);
  return database::ProxyModel::encipher(*proxy);
}

}  // namespace kiosdeck::spreadsheet
