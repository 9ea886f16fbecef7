// The Tokopedia check over its GraphQL endpoint: the shop decides the log-in state; then the balance
// with the account's e-mail and telephone, new discussions, new orders and unread chats.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "configs/constants.h"
#include "crawler/gql_body.h"
#include "crawler/json_fields.h"
#include "crawler/profile_check.h"
#include "crawler/tokopedia_queries.h"
#include "helpers/ascii.h"

namespace kiosdeck::crawler {
namespace {

// A request of one operation that fills one counter of the result.
struct CounterRequest {
  std::string_view tag;  // of the warning lines
  helpers::Cell CheckResult::*result_field;
  std::string_view operation_name;
  std::string_view query;
  std::string_view answer_field;  // in the operation's result
  bool first_entry_value;         // the field is a list whose first entry's "value" is the counter
};

constexpr CounterRequest DISCUSSIONS{"NotifComment", &CheckResult::NotifComment, "GetCardWidgetData", GET_CARD_WIDGET_DATA_QUERY,
                                     "data.fetchCardWidgetData.data", true};
constexpr CounterRequest NEW_ORDERS{"NotifOrderPending", &CheckResult::NotifOrderPending, "NotificationCounterQuery",
                                    NOTIFICATION_COUNTER_QUERY, "data.notifications.sellerOrderStatus.newOrder", false};
constexpr CounterRequest UNREAD_CHATS{"Check_Chat", &CheckResult::NotifChat, "NotificationQuery", NOTIFICATION_QUERY,
                                      "data.notifications.chat.unreadsSeller", false};

// The result of operation `index` in the answer: one result per operation, in the request's order.
const Json& operation_result(const Json& answer, size_t index) {
  if (!answer.is_array())
    throw FieldError(fmt::format("the answer is a JSON {}, not a list of operation results", answer.type_name()));
  if (index >= answer.size())
    throw FieldError(fmt::format("the answer holds {} operation results, result {} is missing", answer.size(), index + 1));
  return answer[index];
}

// The balance as Tokopedia formats it ("Rp1.250.000") read as a whole number.
std::int64_t balance_of(const Json& deposit) {
  if (!deposit.is_string()) throw FieldError(fmt::format("depositStr is a JSON {}, not a text", deposit.type_name()));
  std::string digits = deposit.get<std::string>();
  for (const std::string_view removed : {"Rp", "."}) {
    for (size_t at = digits.find(removed); at != std::string::npos; at = digits.find(removed, at)) digits.erase(at, removed.size());
  }
  return whole_number(digits);
}

// An account field as the session owner's key: text in lower case, numbers as digits, null as "none".
std::string login_key_text(const Json& value) {
  return helpers::ascii_lower(plain_text(value));
}

class TokopediaStatusCheck {
 public:
  explicit TokopediaStatusCheck(ProfileCheck& checker)
      : checker_(checker), log_(checker.logger()), result_(ProfileCheck::get_default_result()) {
    const auto& c = configs::constants();
    url_ = c.TOKOPEDIA_GQL_ORIGIN + "/";
    headers_ = {{"content-type", "application/json"},
                {"origin", c.TOKOPEDIA_WEB_ORIGIN},
                {"referer", c.TOKOPEDIA_WEB_ORIGIN + "/"},
                {"x-source", "tokopedia-lite"},
                {"x-tkpd-lite-service", "zeus"}};
  }

  CheckResult run() {
    read_shop();
    if (result_.Loggenin < LOGGED_IN) return result_;
    read_balance_and_account();
    const Json discussion_keys = {
        {"dataKeys", Json::array({Json{{"key", "discussion"}, {"parameters", discussion_parameters(local_today())}}})}};
    read_counter(DISCUSSIONS, gql_body({{DISCUSSIONS.operation_name, discussion_keys, DISCUSSIONS.query}}));
    static const std::string new_orders_body = counter_body(NEW_ORDERS);
    read_counter(NEW_ORDERS, new_orders_body);
    static const std::string unread_chats_body = counter_body(UNREAD_CHATS);
    read_counter(UNREAD_CHATS, unread_chats_body);
    return result_;
  }

 private:
  // The bodies that never change are written once; the queries are long texts to escape.
  static std::string counter_body(const CounterRequest& r) {
    return gql_body({{r.operation_name, Json::object(), r.query}});
  }

  Json post(const std::string& body) { return parse_json_body(checker_.session().post(url_, body, headers_)); }

  void read_shop() {
    try {
      static const std::string body = gql_body({{"isAuthenticatedQuery", Json::object(), IS_AUTHENTICATED_QUERY}});
      const Json answer = post(body);
      const Json& info = field(operation_result(answer, 0), "data.userShopInfo.info");
      if (is_empty_value(field(info, "shop_id"))) {
        result_.Loggenin = NOT_LOGGED_IN;
        return;
      }
      helpers::Cell shop_name = scalar_cell(field(info, "shop_name"));
      result_.Loggenin = LOGGED_IN;
      result_.StoreName = std::move(shop_name);
    } catch (const httpclient::TransportError& e) {
      log_.warning("[Check_Loggenin] Read Timeout: {}", e.what());
      result_.Loggenin = TRANSPORT_FAILURE;
    } catch (const std::exception& e) {
      log_.warning("[Check_Loggenin] Parse Error: {}", e.what());
      result_.Loggenin = UNREADABLE;
    }
  }

  // Both values come from one exchange and stand or fall together: without a readable account there
  // is no LoginKey, so the refresh never discards a session on a half-read answer.
  void read_balance_and_account() {
    try {
      static const std::string body = gql_body({{"UserProfileQuery", Json::object(), USER_PROFILE_QUERY},
                                                {"ProfileDataQuery", Json{{"skipCache", true}}, PROFILE_DATA_QUERY}});
      const Json answer = post(body);
      const std::int64_t balance = balance_of(field(operation_result(answer, 0), "data.balance.depositStr"));
      const Json& profile = operation_result(answer, 1);
      LoginKey login_key{login_key_text(field(profile, "data.profile.email")),
                         login_key_text(field(profile, "data.profile.phone"))};
      result_.Saldo = balance;
      result_.login_key = std::move(login_key);
    } catch (const httpclient::TransportError& e) {
      log_.warning("[Check_Saldo] Read Timeout: {}", e.what());
      result_.Saldo = std::int64_t{TRANSPORT_FAILURE};
    } catch (const std::exception& e) {
      log_.warning("[Check_Saldo] Parse Error: {}", e.what());
      result_.Saldo = std::int64_t{UNREADABLE};
    }
  }

  void read_counter(const CounterRequest& r, const std::string& body) {
    helpers::Cell& target = result_.*r.result_field;
    try {
      const Json answer = post(body);
      const Json& value = field(operation_result(answer, 0), r.answer_field);
      if (!r.first_entry_value) {
        target = integer_value(value);
        return;
      }
      if (!value.is_array() || value.empty())
        throw FieldError(fmt::format("the widget data is a JSON {} with no first entry", value.type_name()));
      target = integer_value(field(value[0], "value"));
    } catch (const httpclient::TransportError& e) {
      log_.warning("[{}] Read Timeout: {}", r.tag, e.what());
      target = std::int64_t{TRANSPORT_FAILURE};
    } catch (const std::exception& e) {
      log_.warning("[{}] Parse Error: {}", r.tag, e.what());
      target = std::int64_t{UNREADABLE};
    }
  }

  ProfileCheck& checker_;
  const prettylog::Logger& log_;
  CheckResult result_;
  std::string url_;
  httpclient::Headers headers_;
};

}  // namespace

CheckResult ProfileCheck::cek_status_tokopedia() { return TokopediaStatusCheck(*this).run(); }

}  // namespace kiosdeck::crawler
