#include "database/proxy_model.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "database/connection.h"
#include "database/table_catalogue.h"
#include "encryption/cipher.h"

namespace kiosdeck::database {
namespace {

constexpr std::string_view PROXIES_TABLE = "ProfileProxies";

// Deciphering derives a key (about half a millisecond of CPU), and a proxied profile's proxy is read
// before each of its checks. Every stored text is unique (a fresh salt each time it is written), so
// the cipher text itself is the key: a changed or removed proxy is another text, and no entry can
// stand for a proxy that is no longer stored. The addresses stay in this process's memory only.
class DecipheredProxies {
 public:
  static std::optional<helpers::ProxyAddress> find(const std::string& cipher_text) {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(cipher_text);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  static void keep(const std::string& cipher_text, const helpers::ProxyAddress& address) {
    const std::lock_guard lock(mutex_);
    // Texts of replaced proxies accumulate; starting over now and then bounds the memory.
    if (entries_.size() >= MAX_ENTRIES) entries_.clear();
    entries_.emplace(cipher_text, address);
  }

 private:
  static constexpr std::size_t MAX_ENTRIES = 4096;
  // Guards entries_. Taken alone: no other lock is held with it, and nothing slow runs under it.
  static inline std::mutex mutex_;
  static inline std::unordered_map<std::string, helpers::ProxyAddress> entries_;
};

// Bumped after each write commits (for writes inside a caller's scope: when the statement ran, so
// a snapshot read before that scope commits is corrected from the next pass on).
std::atomic<std::uint64_t> changes{1};

void note_change() { changes.fetch_add(1, std::memory_order_acq_rel); }

std::string text_of(const Value& stored) { return stored.is_string() ? stored.get<std::string>() : std::string(); }

helpers::ProxyAddress deciphered(std::int64_t profile_id, const std::string& cipher_text) {
  if (auto known = DecipheredProxies::find(cipher_text)) return std::move(*known);
  std::string text;
  try {
    text = encryption::decrypt(cipher_text);
  } catch (const std::exception&) {
    throw ProxyUnreadable(fmt::format("Proxy profile #{} tidak bisa dibaca; isi ulang proxy-nya.", profile_id));
  }
  auto parsed = helpers::parse_proxy_address(text);
  // The parse error could quote part of the address; the address itself never goes further.
  if (!parsed.address) throw ProxyUnreadable(fmt::format("Proxy profile #{} tidak valid; isi ulang proxy-nya.", profile_id));
  DecipheredProxies::keep(cipher_text, *parsed.address);
  return std::move(*parsed.address);
}

}  // namespace

void ProxyModel::install(Cursor& cursor) { cursor.execute(PROXIES_SCHEMA); }

std::optional<helpers::ProxyAddress> ProxyModel::find(std::int64_t profile_id) {
  const auto stored = with_connection([&](Cursor& cursor) -> std::optional<Row> {
    if (!table_exists(cursor, PROXIES_TABLE)) return std::nullopt;
    return cursor.fetch_one("SELECT Proxy FROM ProfileProxies WHERE ProfileId = ?", Value::array({profile_id}));
  });
  if (!stored) return std::nullopt;
  return deciphered(profile_id, text_of((*stored)["Proxy"]));
}

std::map<std::int64_t, helpers::ProxyAddress> ProxyModel::all() {
  const auto rows = with_connection([](Cursor& cursor) -> std::vector<Row> {
    if (!table_exists(cursor, PROXIES_TABLE)) return {};
    return cursor.execute("SELECT ProfileId, Proxy FROM ProfileProxies ORDER BY ProfileId ASC");
  });
  std::map<std::int64_t, helpers::ProxyAddress> proxies;
  for (const auto& row : rows) {
    const auto id = row["ProfileId"].get<std::int64_t>();
    proxies.emplace(id, deciphered(id, text_of(row["Proxy"])));
  }
  return proxies;
}

std::string ProxyModel::encipher(const helpers::ProxyAddress& proxy) {
  return encryption::encrypt(helpers::proxy_url_with_credentials(proxy));
}

void ProxyModel::store(Cursor& cursor, std::int64_t profile_id, const helpers::ProxyAddress& proxy) {
  store_enciphered(cursor, profile_id, encipher(proxy));
}

void ProxyModel::store_enciphered(Cursor& cursor, std::int64_t profile_id, const std::string& cipher_text) {
  install(cursor);
  cursor.execute("INSERT OR REPLACE INTO ProfileProxies (ProfileId, Proxy) VALUES (?, ?)", Value::array({profile_id, cipher_text}));
  note_change();
}

bool ProxyModel::set(std::int64_t profile_id, const helpers::ProxyAddress& proxy) {
  // Enciphered before the scope opens: the key derivation is slow and holds no lock.
  const std::string cipher_text = encipher(proxy);
  const bool stored = with_connection([&](Cursor& cursor) {
    install(cursor);
    // One statement: a profile deleted meanwhile leaves no proxy behind.
    cursor.execute(
        "INSERT OR REPLACE INTO ProfileProxies (ProfileId, Proxy) SELECT Id, ? FROM Profiles WHERE Id = ?",
        Value::array({cipher_text, profile_id}));
    return cursor.rowcount() > 0;
  });
  note_change();
  return stored;
}

void ProxyModel::remove(std::int64_t profile_id) {
  with_connection([&](Cursor& cursor) {
    if (!table_exists(cursor, PROXIES_TABLE)) return;
    cursor.execute("DELETE FROM ProfileProxies WHERE ProfileId = ?", Value::array({profile_id}));
  });
  note_change();
}

void ProxyModel::remove_for_profiles(Cursor& cursor, const std::vector<Value>& keys) {
  if (keys.empty() || !table_exists(cursor, PROXIES_TABLE)) return;
  std::string placeholders;
  for (std::size_t i = 0; i < keys.size(); ++i) placeholders += i == 0 ? "?" : ", ?";
  cursor.execute(fmt::format("DELETE FROM ProfileProxies WHERE ProfileId IN ({})", placeholders), Value(keys));
  note_change();
}

std::uint64_t proxy_changes() { return changes.load(std::memory_order_acquire); }

ProxySnapshot ProxySnapshot::read(std::span<const std::int64_t> profile_ids) {
  ProxySnapshot snapshot;
  // Taken before the read: a write that lands meanwhile makes the snapshot stale, never the reverse.
  snapshot.version_ = proxy_changes();
  snapshot.profile_ids_.assign(profile_ids.begin(), profile_ids.end());
  std::sort(snapshot.profile_ids_.begin(), snapshot.profile_ids_.end());
  if (!profile_ids.empty()) {
    std::string placeholders;
    std::vector<SqlValue> ids;
    for (const auto id : snapshot.profile_ids_) {
      placeholders += placeholders.empty() ? "?" : ", ?";
      ids.emplace_back(id);
    }
    const auto sql = fmt::format("SELECT ProfileId, Proxy FROM ProfileProxies WHERE ProfileId IN ({})", placeholders);
    with_connection([&](Cursor& cursor) {
      if (!table_exists(cursor, PROXIES_TABLE)) return;
      cursor.prepare(sql).each(ids, [&](const ResultRow& row) {
        const SqlValue proxy = row.value(1);
        const auto* text = std::get_if<std::string>(&proxy);
        snapshot.cipher_texts_.emplace(row.integer(0), text != nullptr ? *text : std::string());
      });
    });
  }
  snapshot.read_ = true;
  return snapshot;
}

bool ProxySnapshot::holds(std::int64_t profile_id) const {
  return read_ && version_ == proxy_changes() && std::binary_search(profile_ids_.begin(), profile_ids_.end(), profile_id);
}

std::optional<helpers::ProxyAddress> ProxySnapshot::find(std::int64_t profile_id) const {
  if (!holds(profile_id)) return ProxyModel::find(profile_id);
  const auto it = cipher_texts_.find(profile_id);
  if (it == cipher_texts_.end()) return std::nullopt;
  return deciphered(profile_id, it->second);
}

std::optional<helpers::ProxyAddress> find_profile_proxy(std::int64_t profile_id) { return ProxyModel::find(profile_id); }

}  // namespace kiosdeck::database
