/*
 * Decides whether a page URL belongs to a marketplace. url_host takes the lower-case host out of
 * an http(s) URL, and parent_domain widens a host to its parent unless that parent is an IP
 * address, a lone label or a two-label suffix such as co.id. MarketplaceSite keeps each origin's
 * host for exact matches and its parent for matches on any host below it. of_type builds that set
 * from a type's configured origins, and shows runs a page URL through url_host and tests it
 * against both lists.
 */
#include "process/marketplace_site.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "configs/constants.h"

namespace kiosdeck::process {
namespace {

// Second-level labels under which registries hand out names (co.id, com.au, ac.uk, ...). No list
// of public suffixes ships with the program; a parent made of one of these and a country code is
// a suffix, not a marketplace's own domain.
constexpr std::array<std::string_view, 14> SECOND_LEVEL_SUFFIXES = {"ac",  "biz", "co", "com", "edu", "go",  "gov",
                                                                   "mil", "my",  "net", "or", "org", "sch", "web"};

bool is_ip_address(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;  // IPv6
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string url_host(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const std::string scheme = lower(url.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") return {};
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // A bracketed IPv6 literal keeps its inner colons: [::1]:8080 gives ::1. An unclosed bracket
  // gives no host.
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return {};
    return lower(rest.substr(1, close - 1));
  }
  rest = rest.substr(0, rest.find(':'));
  // A fully qualified name's final dot names the same host.
  if (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  return lower(rest);
}

std::string parent_domain(std::string_view host) {
  if (is_ip_address(host)) return {};
  const auto first_dot = host.find('.');
  if (first_dot == std::string_view::npos) return {};
  const std::string_view parent = host.substr(first_dot + 1);
  const auto dot = parent.find('.');
  if (parent.empty() || dot == std::string_view::npos) return {};  // a top-level domain alone
  if (parent.find('.', dot + 1) == std::string_view::npos &&
      std::find(SECOND_LEVEL_SUFFIXES.begin(), SECOND_LEVEL_SUFFIXES.end(), parent.substr(0, dot)) !=
          SECOND_LEVEL_SUFFIXES.end())
    return {};
  return std::string(parent);
}

MarketplaceSite MarketplaceSite::of_origins(const std::vector<std::string>& origins) {
  MarketplaceSite site;
  for (const auto& origin : origins) {
    std::string host = url_host(origin);
    if (host.empty()) continue;
    // The host is kept besides its parent, so an IP or one-label origin still matches itself.
    if (std::string parent = parent_domain(host); !parent.empty()) site.domains_.push_back(std::move(parent));
    site.hosts_.push_back(std::move(host));
  }
  return site;
}

MarketplaceSite MarketplaceSite::of_type(std::string_view type) {
  const auto& c = configs::constants();
  if (type == "shopee") return of_origins({c.SHOPEE_SELLER_ORIGIN});
  if (type == "bukalapak")
    return of_origins({c.BUKALAPAK_SELLER_ORIGIN, c.BUKALAPAK_WEB_ORIGIN, c.BUKALAPAK_ACCOUNTS_ORIGIN});
  if (type == "tokopedia") return of_origins({c.TOKOPEDIA_SELLER_ORIGIN, c.TOKOPEDIA_WEB_ORIGIN});
  return {};
}

bool MarketplaceSite::shows(std::string_view page_url) const {
  const std::string host = url_host(page_url);
  if (host.empty()) return false;
  if (std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end()) return true;
  // The character before the domain must be a dot: accounts.shopee.co.id matches shopee.co.id,
  // evilshopee.co.id does not.
  return std::any_of(domains_.begin(), domains_.end(), [&](const std::string& domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
  });
}

}  // namespace kiosdeck::process
