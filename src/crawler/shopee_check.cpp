// The Shopee seller centre check: log-in, balance, store name, orders to process, unread chats.
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "configs/constants.h"
#include "crawler/json_fields.h"
#include "crawler/origin_host.h"
#include "crawler/profile_check.h"

namespace kiosdeck::crawler {
namespace {

// A seller-centre request that fills one result field from one answer field.
struct SellerField {
  // Prefix of this field's warning lines.
  std::string_view tag;
  // fmt::runtime formats it with the URL-encoded CDS in place of its single {}.
  std::string_view target;  // path and query; {} takes the CDS value
  // The CheckResult cell this request writes, selected by pointer to member.
  helpers::Cell CheckResult::*result_field;
  // Path handed to field to pick the value out of the answer, such as "data.balance".
  std::string_view answer_field;
  bool logs_status;  // whether a status other than 200 gets its own "Error Code" warning
  bool as_number;    // truncated toward zero, else taken unchanged
};

// The balance's non-200 answers are not logged; the value is read as a number.
constexpr SellerField BALANCE{"Check_Saldo", "/api/v3/finance/get_wallet_status/?wallet_type=0&SPC_CDS={}&SPC_CDS_VER=2",
                              &CheckResult::Saldo, "data.balance", false, true};
constexpr SellerField STORE_NAME{"Check_StoreName", "/api/v3/general/get_shop/?version=3.1.0&SPC_CDS={}&SPC_CDS_VER=2",
                                 &CheckResult::StoreName, "data.name", true, false};
constexpr SellerField ORDERS{"Check_NotifOrderPending", "/api/v3/order/get_order_meta/?SPC_CDS={}&SPC_CDS_VER=2",
                             &CheckResult::NotifOrderPending, "data.toship_unprocessed", true, false};

constexpr std::string_view LOGIN_TARGET = "/api/v2/login/?SPC_CDS={}&SPC_CDS_VER=2";
constexpr std::string_view CHAT_LOGIN_TARGET = "/webchat/api/v1.2/mini/login?source=sc&_uid=0-{}&_v=4.9.0&_api_source=sc";
constexpr std::string_view CHAT_UNREAD_TARGET =
    "/webchat/api/v1.2/mini/conversation/unread-count?_uid={}&_v=4.9.0&_api_source=sc";

// Any other status still unsets the log-in but does not end the check.
constexpr int HTTP_OK = 200;
// A 400 from any seller request ends the check, leaving later fields at their defaults.
constexpr int HTTP_BAD_REQUEST = 400;

enum class Next { go_on, stop };

// Runs the Shopee requests in a fixed order, writing each outcome into result_ and stopping early
// when log-in fails or a request answers 400.
class ShopeeStatusCheck {
 public:
  explicit ShopeeStatusCheck(ProfileCheck& checker)
      : checker_(checker),
        log_(checker.logger()),
        result_(ProfileCheck::get_default_result()),
        origin_(configs::constants().SHOPEE_SELLER_ORIGIN) {
    // A missing or empty SPC_CDS cookie leaves the value empty; the requests are made all the same.
    cds_ = url_encode(checker_.stored_cookie_value("SPC_CDS", origin_host(origin_)).value_or(""));
  }

  // Fields never reached keep the values from get_default_result.
  CheckResult run() {
    if (check_login() == Next::stop) return result_;
    // Balance, store name, then orders; a stop here also skips the chat requests.
    for (const auto* f : {&BALANCE, &STORE_NAME, &ORDERS})
      if (read_seller_field(*f) == Next::stop) return result_;
    read_chats();
    return result_;
  }

 private:
  std::string seller_url(std::string_view target, std::string_view value) const {
    // For example, CDS "abc" turns LOGIN_TARGET into origin_ +
    // "/api/v2/login/?SPC_CDS=abc&SPC_CDS_VER=2".
    return origin_ + fmt::format(fmt::runtime(target), value);
  }

  Next check_login() {
    try {
      const auto answer = checker_.session().get(seller_url(LOGIN_TARGET, cds_));
      // A non-200 log-in answer counts as not logged in without its body being read or logged.
      if (answer.status != HTTP_OK) {
        result_.Loggenin = NOT_LOGGED_IN;
        return Next::stop;
      }
      const Json body = parse_json_body(answer);
      if (!body.is_object()) throw FieldError(fmt::format("the log-in answer is a JSON {}, not an object", body.type_name()));
      // Kept for read_chats, which needs it for the chat log-in URL.
      user_id_ = field(body, "id");
      (void)field(body, "shopid");
      log_.debug("[Check_Loggenin] UserID: {}", plain_text(user_id_));
      result_.Loggenin = LOGGED_IN;
      return Next::go_on;
    } catch (const httpclient::TransportError& e) {
      log_.warning("[Check_Loggenin] Read Timeout: {}", e.what());
      result_.Loggenin = TRANSPORT_FAILURE;
    } catch (const BodyNotJson& e) {
      log_.warning("[Check_Loggenin] Parse JSON Error: {}", e.what());
      result_.Loggenin = UNREADABLE;
    } catch (const MissingKey& e) {
      // Handlers are tried in order, so the specific ones must stay above std::exception.
      log_.warning("[Check_Loggenin] Belum login: KeyError {}", e.key());
      result_.Loggenin = NOT_LOGGED_IN;
    } catch (const std::exception& e) {
      log_.warning("[Check_Loggenin] Unknown Error: {}", e.what());
      result_.Loggenin = UNREADABLE;
    }
    return Next::stop;
  }

  Next read_seller_field(const SellerField& f) {
    // A reference into result_, so every branch below writes the same field.
    helpers::Cell& target = result_.*f.result_field;
    std::optional<Json> body;
    try {
      const auto answer = checker_.session().get(seller_url(f.target, cds_));
      // The body is parsed before the status is checked so that error answers can be logged whole;
      // a non-JSON body throws and ends in the UNREADABLE branch.
      body = parse_json_body(answer);
      if (answer.status != HTTP_OK) {
        if (f.logs_status) log_.warning("[{}] Error Code {} Response {}", f.tag, answer.status, body->dump());
        // A non-200 status unsets the log-in even when logs_status is false; the field is still
        // read unless the status was 400.
        result_.Loggenin = NOT_LOGGED_IN;
      }
      // Returns before target is written, so the field keeps its default.
      if (answer.status == HTTP_BAD_REQUEST) return Next::stop;
      const Json& value = field(*body, f.answer_field);
      // With as_number, for example 1250.75 becomes 1250 and -3.5 becomes -3.
      target = f.as_number ? helpers::Cell(truncated_number(value)) : scalar_cell(value);
    } catch (const httpclient::TransportError& e) {
      log_.warning("[{}] Read Timeout: {}", f.tag, e.what());
      target = std::int64_t{TRANSPORT_FAILURE};
    } catch (const std::exception& e) {
      log_.warning("[{}] Parse Error: {}", f.tag, e.what());
      // body stays empty when the request itself or the parse threw, so only a parsed, non-empty
      // answer is dumped.
      if (body && !is_empty_value(*body)) log_.warning("Response {}", body->dump());
      target = std::int64_t{UNREADABLE};
    }
    return Next::go_on;
  }

  // Answers with a status other than 200 are logged and unset the log-in; 400 ends the whole check.
  Next judge_chat_status(const httpclient::Response& answer, const Json& body, std::string_view label) {
    if (answer.status != HTTP_OK) {
      log_.warning("[Check_NotifChat] {}Error Code {} Response {}", label, answer.status, body.dump());
      result_.Loggenin = NOT_LOGGED_IN;
    }
    return answer.status == HTTP_BAD_REQUEST ? Next::stop : Next::go_on;
  }

  void read_chats() {
    std::optional<Json> body;
    try {
      // The chat log-in posts an empty body; the seller user id is rendered as text, URL-encoded
      // and put after "0-" in _uid.
      const auto login = checker_.session().post(seller_url(CHAT_LOGIN_TARGET, url_encode(plain_text(user_id_))), "");
      body = parse_json_body(login);
      // On 400 this returns with NotifChat untouched, at its default.
      if (judge_chat_status(login, *body, "") == Next::stop) return;
      const Json token = field(*body, "token");
      // The chat service's own uid, not the seller id, addresses the unread-count request.
      const Json chat_uid = field(*body, "user.uid");
      if (!token.is_string()) throw FieldError(fmt::format("the chat token is a JSON {}, not a text", token.type_name()));
      const std::string authorization = "Bearer " + token.get<std::string>();
      // Line ends in a header value would start a header of the marketplace's choosing.
      if (authorization.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw FieldError("the chat token holds characters a header cannot carry");

      const auto unread = checker_.session().get(seller_url(CHAT_UNREAD_TARGET, url_encode(plain_text(chat_uid))),
                                                 {{"authorization", authorization}});
      body = parse_json_body(unread);
      // The "2 " label tells the second request's warnings apart from the first's.
      if (judge_chat_status(unread, *body, "2 ") == Next::stop) return;
      result_.NotifChat = scalar_cell(field(*body, "total_unread_count"));
    } catch (const httpclient::TransportError& e) {
      log_.warning("[Check_NotifChat] Read Timeout: {}", e.what());
      result_.NotifChat = std::int64_t{TRANSPORT_FAILURE};
    } catch (const std::exception& e) {
      log_.warning("[Check_NotifChat] Parse Error: {}", e.what());
      if (body && !is_empty_value(*body)) log_.warning("Response {}", body->dump());
      result_.NotifChat = std::int64_t{UNREADABLE};
    }
  }

  ProfileCheck& checker_;
  const prettylog::Logger& log_;
  CheckResult result_;
  std::string origin_;
  // Empty when the SPC_CDS cookie is missing or empty.
  std::string cds_;       // URL-encoded
  // check_login sets it before read_chats can run, because a failed log-in returns from run first.
  Json user_id_ = 0;      // from the log-in answer
};

}  // namespace

// Builds a fresh check per call, so no state carries over between profiles.
CheckResult ProfileCheck::cek_status_shopee() { return ShopeeStatusCheck(*this).run(); }

}  // namespace kiosdeck::crawler
