#include "database/deleted_profiles.h"

#include <charconv>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

namespace kiosdeck::database::deleted_profiles {
namespace {

struct Registry {
  std::mutex mutex;  // guards ids; held only to read or change the set, under no other lock
  std::unordered_set<std::int64_t> ids;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// The row id a key names, as SQLite's integer affinity reads it: a whole number or its text.
std::optional<std::int64_t> id_of(const Value& key) {
  if (key.is_number_integer()) return key.get<std::int64_t>();
  if (!key.is_string()) return std::nullopt;
  const auto& text = key.get_ref<const std::string&>();
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

}  // namespace

void mark(const std::vector<Value>& keys) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& key : keys)
    if (const auto id = id_of(key)) r.ids.insert(*id);
}

void forget(const Value& key) {
  const auto id = id_of(key);
  if (!id) return;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.ids.erase(*id);
}

bool contains(const Value& key) {
  const auto id = id_of(key);
  if (!id) return false;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.ids.contains(*id);
}

}  // namespace kiosdeck::database::deleted_profiles
