#pragma once
#include <cstdint>
#include <atomic>
#include <map>
#include <span>
#include <unordered_map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "database/cursor.h"
#include "database/row.h"
#include "helpers/proxy_address.h"

namespace kiosdeck::database {

// One proxy per profile, in a table of its own so the Profiles table keeps its columns. The proxy
// is stored as the credential cipher's text of its whole address (it may hold a password).
inline constexpr std::string_view PROXIES_SCHEMA =
    "CREATE TABLE IF NOT EXISTS ProfileProxies ("
    "ProfileId INTEGER PRIMARY KEY NOT NULL, "
    "Proxy TEXT NOT NULL)";

// A stored proxy that no longer deciphers (the pass phrase changed) or no longer reads as an
// address. Raised instead of answering "no proxy": traffic meant for a proxy must never go direct.
class ProxyUnreadable : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// Static operations only; each opens its own scope unless it takes a cursor. Readers on a
// database that never stored a proxy answer "none" without creating the table.
class ProxyModel {
 public:
  ProxyModel() = delete;

  // The profile's proxy, deciphered; nullopt when it has none. Throws ProxyUnreadable.
  static std::optional<helpers::ProxyAddress> find(std::int64_t profile_id);
  // Every stored proxy by profile id, deciphered (the export, the page's markers).
  // Throws ProxyUnreadable when one of them cannot be read.
  static std::map<std::int64_t, helpers::ProxyAddress> all();

  // Stores (or replaces) the proxy of `profile_id` in one statement that only writes when the
  // profile exists; false when no profile has that id (nothing stored).
  static bool set(std::int64_t profile_id, const helpers::ProxyAddress& proxy);
  // Removes the profile's proxy; a profile without one is left as it is.
  static void remove(std::int64_t profile_id);

  // For callers inside a scope of their own (profile deletion, the spreadsheet import).
  static void install(Cursor& cursor);
  static void store(Cursor& cursor, std::int64_t profile_id, const helpers::ProxyAddress& proxy);
  // `cipher_text`: the credential cipher's text of a whole address, made (or checked) beforehand.
  static void store_enciphered(Cursor& cursor, std::int64_t profile_id, const std::string& cipher_text);
  // The text store() keeps for `proxy`.
  static std::string encipher(const helpers::ProxyAddress& proxy);
  static void remove_for_profiles(Cursor& cursor, const std::vector<Value>& keys);
};

// The stored proxies of some profiles, read in one statement: a bot pass reads those of its
// profiles once instead of once per check. A proxy written in this program after the read (the
// page's proxy actions, an import, a deletion) is read again at the next look-up, so a change never
// waits for the next pass; the change counter makes that check free.
class ProxySnapshot {
 public:
  // No profile's proxy read yet: every look-up reads the table.
  ProxySnapshot() = default;
  static ProxySnapshot read(std::span<const std::int64_t> profile_ids);
  // What ProxyModel::find(profile_id) would give now. Throws ProxyUnreadable.
  std::optional<helpers::ProxyAddress> find(std::int64_t profile_id) const;

 private:
  bool holds(std::int64_t profile_id) const;

  std::uint64_t version_ = 0;
  bool read_ = false;
  std::vector<std::int64_t> profile_ids_;  // ascending: the profiles the read covered
  std::unordered_map<std::int64_t, std::string> cipher_texts_;
};

// Bumped by every proxy write of this program; ProxySnapshot compares it.
std::uint64_t proxy_changes();

// find(profile_id): the profile's proxy, deciphered; nullopt when it has none. Throws ProxyUnreadable.
std::optional<helpers::ProxyAddress> find_profile_proxy(std::int64_t profile_id);

}  // namespace kiosdeck::database
