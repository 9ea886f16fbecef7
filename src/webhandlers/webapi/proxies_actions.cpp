/*
 * Proxy commands for one profile. existing_profile first checks that the path key is a whole
 * decimal number naming a stored profile. The proxy is then read, stored, removed or tested
 * through ProxyModel. Answers share the success/failure shapes, passwords go out masked, and each
 * change is announced as UPDATED_PROXY. put_proxy lets a masked password keep the stored one only
 * while scheme, host, port and user stay the same.
 */
#include "webhandlers/webapi/proxies_actions.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "configs/constants.h"
#include "crawler/proxy_echo.h"
#include "database/profile_model.h"
#include "database/proxy_model.h"
#include "helpers/proxy_address.h"
#include "webhandlers/websocket/ws_broadcaster.h"

namespace kiosdeck::webhandlers {

using database::ProxyModel;
using database::Value;

namespace {

constexpr std::string_view NOT_FOUND = "ID Not Found!";

Value failure(std::string_view message) {
  Value answer = Value::object();
  answer["success"] = false;
  answer["message"] = message;
  return answer;
}

Value success(Value data) {
  Value answer = Value::object();
  answer["success"] = true;
  answer["data"] = std::move(data);
  return answer;
}

// The profile named by the segment, when it exists.
std::optional<std::int64_t> existing_profile(std::string_view key) {
  std::int64_t id = 0;
  // The parse must reach the key's end: "7,8" stops at the comma and is refused, and a number
  // beyond int64 sets an error.
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (key.empty() || error != std::errc() || end != key.data() + key.size()) return std::nullopt;
  if (!database::ProfileModel::get_by_id(id)) return std::nullopt;
  return id;
}

Value proxy_data(const std::optional<helpers::ProxyAddress>& proxy) {
  Value data = Value::object();
  // An empty text, not null, says the profile has no proxy.
  data["proxy"] = proxy ? helpers::masked_proxy(*proxy) : std::string();
  return data;
}

void announce(std::int64_t id, const std::optional<helpers::ProxyAddress>& proxy) {
  Value message = Value::object();
  message["Id"] = id;
  message["proxy"] = proxy ? helpers::masked_proxy(*proxy) : std::string();
  WSBroadcaster::add_action_message("UPDATED_PROXY", message);
}

// A masked password stands for the stored one only where it would go to the same proxy and user:
// handing a stored password to a proxy the user has just typed in would give it away.
bool same_place(const helpers::ProxyAddress& a, const helpers::ProxyAddress& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.user == b.user;
}

}  // namespace

void announce_stored_proxy(std::int64_t id) {
  try {
    // Any exception is swallowed here, not only ProxyUnreadable, so an announcement never fails
    // the import answer.
    announce(id, database::ProxyModel::find(id));
  } catch (const std::exception&) {
    // What was stored is in place; the page reads it again on its next load.
  }
}

Value list_proxies() {
  Value proxies = Value::object();
  // The Ids become text because JSON object keys must be strings.
  for (const auto& [id, proxy] : ProxyModel::all()) proxies[std::to_string(id)] = helpers::masked_proxy(proxy);
  Value data = Value::object();
  data["proxies"] = std::move(proxies);
  return success(std::move(data));
}

Value find_proxy(std::string_view key) {
  const auto id = existing_profile(key);
  if (!id) return failure(NOT_FOUND);
  try {
    return success(proxy_data(ProxyModel::find(*id)));
  } catch (const database::ProxyUnreadable& e) {
    return failure(e.what());
  }
}

Value put_proxy(std::string_view key, std::string_view body) {
  const Value request = Value::parse(body.begin(), body.end());
  // The body is parsed before the Id is checked, so a bad body throws even for an unknown Id.
  if (!request.is_object()) throw std::invalid_argument("the body of a proxy PUT must be a JSON object");
  const auto id = existing_profile(key);
  if (!id) return failure(NOT_FOUND);
  const auto text = request.find("proxy");
  if (text == request.end() || !text->is_string()) return failure("Isi \"proxy\" harus berupa teks (kosong untuk menghapus).");

  // An empty text removes the proxy, and both the announcement and the answer carry an empty
  // proxy.
  if (text->get_ref<const std::string&>().empty()) {
    ProxyModel::remove(*id);
    announce(*id, std::nullopt);
    return success(proxy_data(std::nullopt));
  }
  auto parsed = helpers::parse_proxy_address(text->get<std::string>());
  if (!parsed.address) return failure(parsed.error);
  helpers::ProxyAddress proxy = std::move(*parsed.address);
  // Answers mask passwords, so a value sent back unchanged carries the mask, and it is swapped for
  // the stored password here.
  if (proxy.password == helpers::MASKED_PASSWORD) {
    std::optional<helpers::ProxyAddress> stored;
    try {
      stored = ProxyModel::find(*id);
    } catch (const database::ProxyUnreadable&) {
    }
    // An unreadable stored proxy leaves stored empty, so the mask is refused just as for a profile
    // with no proxy or no stored password.
    if (!stored || !same_place(*stored, proxy) || stored->password.empty())
      return failure("Kata sandi proxy tertulis ***: ketik ulang kata sandinya.");
    proxy.password = stored->password;
  }
  // A false from set() is answered as a missing Id, and nothing is announced.
  if (!ProxyModel::set(*id, proxy)) return failure(NOT_FOUND);
  announce(*id, proxy);
  return success(proxy_data(proxy));
}

Value test_proxy(std::string_view key) {
  const auto id = existing_profile(key);
  if (!id) return failure(NOT_FOUND);
  std::optional<helpers::ProxyAddress> proxy;
  try {
    proxy = ProxyModel::find(*id);
  } catch (const database::ProxyUnreadable& e) {
    return failure(e.what());
  }
  if (!proxy) return failure("Profile ini belum memakai proxy.");
  // The test goes through the stored proxy to the configured echo URL; the answer passes on the
  // echo's ip and ms.
  const auto echo = crawler::ask_address_through(*proxy, configs::constants().PROXY_ECHO_URL);
  if (!echo.success) return failure(echo.message);
  Value data = Value::object();
  data["ip"] = echo.ip;
  data["ms"] = echo.ms;
  return success(std::move(data));
}

}  // namespace kiosdeck::webhandlers
