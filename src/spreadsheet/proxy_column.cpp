#include "spreadsheet/proxy_column.h"

#include <fmt/format.h>

#include "database/proxy_model.h"
#include "encryption/cipher.h"
#include "helpers/text.h"

namespace kiosdeck::spreadsheet {
namespace {

// A cipher text of ours that holds a proxy address; nullopt for any other text.
std::optional<helpers::ProxyAddress> exported_address(const std::string& text) {
  try {
    return helpers::parse_proxy_address(encryption::decrypt(text)).address;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> proxy_cell_problem(std::string& text) {
  text = helpers::trim_whitespace(text);
  if (text.empty() || exported_address(text)) return std::nullopt;
  auto parsed = helpers::parse_proxy_address(text);
  if (!parsed.address) return std::move(parsed.error);
  if (parsed.address->password == helpers::MASKED_PASSWORD) return std::string("kata sandi tertulis ***; tulis kata sandi proxy-nya.");
  return std::nullopt;
}

std::string proxy_cell_cipher(const std::string& text) {
  if (exported_address(text)) return text;
  return database::ProxyModel::encipher(*helpers::parse_proxy_address(text).address);
}

void encipher_proxies(ProfileRows& rows) {
  for (auto& [index, texts] : rows.filled) {
    if (auto problem = proxy_cell_problem(texts.proxy))
      throw ProxyColumnError(fmt::format("Proxy di baris {}: {}", index + 2, *problem));
    if (!texts.proxy.empty()) texts.proxy = proxy_cell_cipher(texts.proxy);
  }
}

std::string exported_proxy(const std::optional<helpers::ProxyAddress>& proxy) {
  if (!proxy) return {};
  if (proxy->password.empty()) return helpers::proxy_url_with_credentials(*proxy);
  return database::ProxyModel::encipher(*proxy);
}

}  // namespace kiosdeck::spreadsheet
