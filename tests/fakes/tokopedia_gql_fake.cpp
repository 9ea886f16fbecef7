/*
 * Fakes a batched GraphQL endpoint: a POST to / carries a JSON array of operations and gets back
 * an array with one entry per operation, taken from data a test set, else from healthy_data, else
 * an error entry. A test can also set a whole reply keyed by the first operation's name, which
 * then stands for the entire batch. The handler captures the shared script rather than this and
 * takes its mutex, so set_data and answer may run while requests are served; received() rebuilds
 * the operation names of every request the server recorded.
 */
#include "tokopedia_gql_fake.h"

namespace kiosdeck::testing {

using nlohmann::json;

// Returns null for any name it doesn't know, including the empty name, and the handler turns that
// into an error entry.
json TokopediaGqlFake::healthy_data(std::string_view operation) {
  if (operation == IS_AUTHENTICATED)
    return {{"isAuthenticated", 1},
            {"userShopInfo",
             {{"info",
               {{"shop_id", std::string(SHOP_ID)}, {"shop_domain", "sinarjaya"}, {"shop_name", std::string(SHOP_NAME)},
                {"shop_avatar", ""}, {"shop_is_official", false}, {"shop_score", 91}, {"shop_location", "Surabaya"},
                {"__typename", "ShopInfo"}}},
              {"owner", {{"owner_id", 77001}, {"is_gold_merchant", true}, {"pm_status", "ACTIVE"}, {"__typename", "Owner"}}},
              {"__typename", "UserShopInfo"}}},
            {"user", {{"email", std::string(EMAIL)}, {"id", "77001"}, {"name", "Budi"}, {"__typename", "User"}}}};
  if (operation == USER_PROFILE)
    return {{"user", {{"id", "77001"}, {"isLoggedIn", true}, {"__typename", "User"}}},
            {"wallet", {{"ovoCash", "Rp0"}, {"linked", false}, {"__typename", "Wallet"}}},
            {"balance", {{"depositStr", std::string(DEPOSIT)}, {"__typename", "Saldo"}}}};
  if (operation == PROFILE_DATA)
    return {{"profile",
             {{"user_id", "77001"}, {"full_name", "Budi Santoso"}, {"email", std::string(EMAIL)},
              {"phone", std::string(PHONE)}, {"phone_verified", true}, {"__typename", "ProfileData"}}}};
  if (operation == CARD_WIDGET)
    return {{"fetchCardWidgetData",
             {{"data", json::array({{{"dataKey", "discussion"}, {"value", DISCUSSIONS}, {"description", "Diskusi baru"},
                                     {"state", "NORMAL"}, {"error", false}, {"errorMsg", ""}, {"showWidget", true}}})},
              {"__typename", "FetchCardWidgetData"}}}};
  if (operation == NOTIFICATION_COUNTER)
    return {{"notifications",
             {{"resolution", 0},
              {"sellerOrderStatus", {{"newOrder", NEW_ORDERS}, {"readyToShip", 1}, {"shipped", 0}, {"arriveAtDestination", 0}}},
              {"chat", {{"unreadsSeller", UNREAD_CHATS}}},
              {"__typename", "Notifications"}}}};
  if (operation == NOTIFICATION)
    return {{"notifications", {{"chat", {{"unreadsSeller", UNREAD_CHATS}, {"__typename", "Chat"}}}, {"__typename", "Notifications"}}}};
  return nullptr;
}

TokopediaGqlFake::TokopediaGqlFake(std::unique_ptr<FakeHttpServer> server) : server_(std::move(server)) {
  server_->on("POST", "/", [script = script_](const RecordedRequest& request) {
    // Parsing without exceptions yields a discarded value on bad JSON, which is not an array and
    // so gets the 400 answer.
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_array() || body.empty())
      return FakeReply::json(400, {{"errors", json::array({{{"message", "request must be a list of operations"}}})}});
    json answer = json::array();
    std::lock_guard lock(script->mutex);
    for (const auto& op : body) {
      // An element that is not an object, or that lacks operationName, is looked up under the
      // empty name.
      const std::string name = op.is_object() ? op.value("operationName", std::string()) : std::string();
      // Only the first operation is checked against answer() replies, because answer is still
      // empty then; a match returns that reply alone, while a batch [A, B] with a reply set only
      // for B gets normal entries for both.
      if (answer.empty())
        if (const auto reply = script->replies.find(name); reply != script->replies.end()) return reply->second;
      // Data from set_data overrides the healthy data and applies at any position in the batch.
      const auto data = script->data.find(name);
      if (data != script->data.end()) {
        answer.push_back({{"data", data->second}});
      } else if (json healthy = healthy_data(name); !healthy.is_null()) {
        answer.push_back({{"data", std::move(healthy)}});
      } else {
        // An unknown operation doesn't fail the batch: its entry has errors and null data, and the
        // status stays 200.
        answer.push_back({{"errors", json::array({{{"message", "unknown operation " + name}}})}, {"data", nullptr}});
      }
    }
    return FakeReply::json(200, answer);
  });
}

std::vector<std::pair<std::string, std::string>> TokopediaGqlFake::env() const {
  return {{"KIOSDECK_TOKOPEDIA_GQL_ORIGIN", server_->origin()}};
}

// A later call for the same operation replaces the earlier data.
void TokopediaGqlFake::set_data(std::string_view operation, json data) {
  std::lock_guard lock(script_->mutex);
  script_->data.insert_or_assign(std::string(operation), std::move(data));
}

void TokopediaGqlFake::answer(std::string_view first_operation, FakeReply reply) {
  std::lock_guard lock(script_->mutex);
  script_->replies.insert_or_assign(std::string(first_operation), std::move(reply));
}

// An unparsable or non-array body gives no names; a non-object element gives an empty name, which
// keeps positions aligned with the batch.
std::vector<std::string> TokopediaGqlFake::operations(const RecordedRequest& request) {
  std::vector<std::string> out;
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_array()) return out;
  for (const auto& op : body) out.push_back(op.is_object() ? op.value("operationName", std::string()) : std::string());
  return out;
}

// One list per recorded request, in the order the server returns them.
std::vector<std::vector<std::string>> TokopediaGqlFake::received() const {
  std::vector<std::vector<std::string>> out;
  for (const auto& r : server_->requests()) out.push_back(operations(r));
  return out;
}

}  // namespace kiosdeck::testing
