/*
 * Reads, sets and tests each profile's proxy through ProxyModel, answering only with masked
 * addresses. Every public call except list and announce_stored first checks the key against
 * ProfileModel, so a key naming no profile gets not_found before the proxy table is read. A change
 * is followed by an UPDATED_PROXY live message carrying the masked proxy, or the empty text after
 * a removal. announce_stored sends the same message for proxies an import wrote.
 */
#include "services/proxy_service.h"


#include "configs/constants.h"
#include "crawler/proxy_echo.h"
#include "database/profile_model.h"
#include "database/proxy_model.h"
#include "helpers/proxy_address.h"
#include "livequeue/live_actions.h"
#include "livequeue/live_queue.h"
#include "services/profile_lookup.h"

namespace kiosdeck::services {

using database::ProxyModel;

namespace {

// The profile named by the segment, when it exists.
std::optional<std::int64_t> existing_profile(std::string_view key) {
  // The numeric Id of the row found is what the proxy table is keyed by.
  const auto profile = database::ProfileModel::find(key);
  if (!profile) return std::nullopt;
  return profile->Id;
}

// No proxy masks to the empty text, the same answer put gives after a removal.
std::string masked(const std::optional<helpers::ProxyAddress>& proxy) {
  return proxy ? helpers::masked_proxy(*proxy) : std::string();
}

void announce(std::int64_t id, const std::optional<helpers::ProxyAddress>& proxy) {
  nlohmann::ordered_json message = nlohmann::ordered_json::object();
  message["Id"] = id;
  message["proxy"] = masked(proxy);
  livequeue::add_action_message(livequeue::actions::UPDATED_PROXY, message);
}

// A masked password stands for the stored one only where it would go to the same proxy and user:
// handing a stored password to a proxy the user has just typed in would give it away.
bool same_place(const helpers::ProxyAddress& a, const helpers::ProxyAddress& b) {
  // The password is left out of the comparison because it is the field being kept.
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.user == b.user;
}

}  // namespace

// Any exception is swallowed, so a failed read after an import never turns the import's answer
// into an error.
void ProxyService::announce_stored(std::int64_t id) const {
  try {
    announce(id, ProxyModel::find(id));
  } catch (const std::exception&) {
    // What was stored is in place; the page reads it again on its next load.
  }
}

std::vector<std::pair<std::int64_t, std::string>> ProxyService::list() const {
  std::vector<std::pair<std::int64_t, std::string>> proxies;
  for (const auto& [id, proxy] : ProxyModel::all()) proxies.emplace_back(id, helpers::masked_proxy(proxy));
  return proxies;
}

// A missing proxy answers the empty text; an unreadable one answers failed with the store's text.
Outcome<std::string> ProxyService::find(std::string_view key) const {
  const auto id = existing_profile(key);
  if (!id) return not_found(ID_NOT_FOUND);
  try {
    return masked(ProxyModel::find(*id));
  } catch (const database::ProxyUnreadable& e) {
    return failed(e.what());
  }
}

Outcome<std::string> ProxyService::put(std::string_view key, const std::optional<std::string>& text) const {
  const auto id = existing_profile(key);
  if (!id) return not_found(ID_NOT_FOUND);
  // Comes after the profile check, so a missing profile answers not_found even when the body is
  // not text.
  if (!text) return bad_input("Isi \"proxy\" harus berupa teks (kosong untuk menghapus).");

  // The empty text removes the proxy without being parsed.
  if (text->empty()) {
    ProxyModel::remove(*id);
    announce(*id, std::nullopt);
    return std::string();
  }
  auto parsed = helpers::parse_proxy_address(*text);
  if (!parsed.address) return bad_input(parsed.error);
  helpers::ProxyAddress proxy = std::move(*parsed.address);
  // *** keeps the stored password only if the stored proxy reads, has a password, and matches on
  // scheme, host, port and user; an unreadable one counts as none. For example, a stored proxy on
  // port 8080 keeps its password for *** on 8080, but the same text on 8081 is refused.
  if (proxy.password == helpers::MASKED_PASSWORD) {
    std::optional<helpers::ProxyAddress> stored;
    try {
      stored = ProxyModel::find(*id);
    } catch (const database::ProxyUnreadable&) {
    }
    if (!stored || !same_place(*stored, proxy) || stored->password.empty())
      return bad_input("Kata sandi proxy tertulis ***: ketik ulang kata sandinya.");
    proxy.password = stored->password;
  }
  // A false from set answers not_found, and no message is queued.
  if (!ProxyModel::set(*id, proxy)) return not_found(ID_NOT_FOUND);
  announce(*id, proxy);
  return masked(proxy);
}

Outcome<ProxyEcho> ProxyService::test(std::string_view key) const {
  const auto id = existing_profile(key);
  if (!id) return not_found(ID_NOT_FOUND);
  std::optional<helpers::ProxyAddress> proxy;
  try {
    proxy = ProxyModel::find(*id);
  } catch (const database::ProxyUnreadable& e) {
    return failed(e.what());
  }
  // A profile without a proxy is refused before any network request is made.
  if (!proxy) return refused("Profile ini belum memakai proxy.");
  const auto echo = crawler::ask_address_through(*proxy, configs::constants().PROXY_ECHO_URL);
  if (!echo.success) return failed(echo.message);
  return ProxyEcho{echo.ip, static_cast<std::int64_t>(echo.ms)};
}

}  // namespace kiosdeck::services
