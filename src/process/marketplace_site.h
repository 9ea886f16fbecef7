#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kiosdeck::process {

// Whether a page belongs to a marketplace, so that the main window's capture saves a profile's
// session only from its own marketplace's pages and never a foreign site's cookies (or the empty
// list of a blank page) over it.
//
// A marketplace's sites are the hosts of its seller, web and accounts origins (configuration
// constants) and every host under their parent domain: seller.shopee.co.id gives shopee.co.id and
// so accounts.shopee.co.id too. An IP address or a one-label host (localhost) has no parent: only
// that host itself counts, whatever the port (the browser's cookies do not tell ports apart).
class MarketplaceSite {
 public:
  // The sites of a marketplace type ("shopee", "bukalapak", "tokopedia"); none for another type.
  static MarketplaceSite of_type(std::string_view type);
  // The sites behind these origins (scheme and host, optionally a port).
  static MarketplaceSite of_origins(const std::vector<std::string>& origins);

  // An http or https page on one of the sites; about:blank, data:, chrome: and the like never are.
  bool shows(std::string_view page_url) const;

 private:
  std::vector<std::string> hosts_;    // matched exactly
  std::vector<std::string> domains_;  // matched with every host under them
};

// The host of an http(s) URL in lower case, without user, port or brackets; empty for any other
// scheme or a URL without a host.
std::string url_host(std::string_view url);

// The registrable parent of a host (the host without its first label), or empty when it has none
// that is safe to widen to: an IP address, a one-label host, or a parent that would be a public
// suffix (com, co.id, ...).
std::string parent_domain(std::string_view host);

}  // namespace kiosdeck::process
