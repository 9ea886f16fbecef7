// The Bukalapak check: the home page tells the log-in state, the account's name and the REST API's
// access token; the API then gives the balance, the sales to process and the unread chat rooms.
#include <chrono>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "configs/constants.h"
#include "crawler/bukalapak_page.h"
#include "crawler/json_fields.h"
#include "crawler/profile_check.h"

namespace kiosdeck::crawler {
namespace {

// An API request that fills one result field from one answer field; status codes are not looked at.
struct ApiField {
  helpers::Cell CheckResult::*result_field;
  std::string_view answer_field;
  bool as_integer;  // else the value is taken as it stands
  std::string_view transport_warning;  // one {} for the failure's text
  std::string_view other_warning;
};

constexpr ApiField BALANCE{&CheckResult::Saldo, "data.wallet_amount", false, "[Check_Saldo] Connection Error: {}",
                           "[Check_Saldo] Error Found: {}"};
constexpr ApiField SALES{&CheckResult::NotifOrderPending, "meta.total", true, "[Check_NotifOrderPending]: Connection Error {}",
                         "[Check_NotifOrderPending]: {}"};
constexpr ApiField CHATS{&CheckResult::NotifChat, "meta.total", false, "[Check_Chat] Read Timeout: {}", "[Check_Chat] Parse Error: {}"};

constexpr std::string_view BALANCE_TARGET = "/pushes/balance?access_token=";
constexpr std::string_view SALES_TARGET =
    "/transactions?context=sale&limit=30&offset=0&sort=-paid_at&states[]=non_cancel_requested&access_token=";
constexpr std::string_view CHATS_TARGET = "/chat/rooms?offset=0&limit=20&unread_only=true&mark_as_delivered=true&t=";

std::int64_t unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

enum class Next { go_on, stop };

class BukalapakStatusCheck {
 public:
  explicit BukalapakStatusCheck(ProfileCheck& checker)
      : checker_(checker), log_(checker.logger()), result_(ProfileCheck::get_default_result()) {}

  CheckResult run() {
    if (read_home_page() == Next::stop) return result_;
    const auto& c = configs::constants();
    // The token comes from the page: encoded, it can only ever be the value of its query key.
    const std::string token = url_encode(access_token_);
    read_field(BALANCE, c.BUKALAPAK_API_ORIGIN + std::string(BALANCE_TARGET) + token,
               {{"Content-type", "application/json"}});
    if (access_token_.empty()) return result_;
    read_field(SALES, c.BUKALAPAK_API_ORIGIN + std::string(SALES_TARGET) + token,
               {{"origin", c.BUKALAPAK_SELLER_ORIGIN},
                {"referer", c.BUKALAPAK_SELLER_ORIGIN + "/transactions?tab=dibayar&offset=0"},
                {"sec-fetch-mode", "cors"},
                {"sec-fetch-site", "same-site"}});
    read_field(CHATS,
               c.BUKALAPAK_API_ORIGIN + std::string(CHATS_TARGET) + std::to_string(unix_seconds()) + "&access_token=" + token,
               {});
    return result_;
  }

 private:
  Next read_home_page() {
    httpclient::Response page;
    try {
      page = checker_.session().get(configs::constants().BUKALAPAK_WEB_ORIGIN + "/");
    } catch (const httpclient::TransportError& e) {
      log_.warning("[Check_Loggenin] Read Timeout: {}", e.what());
      result_.Loggenin = TRANSPORT_FAILURE;
      return Next::stop;
    }
    write_back_cookies();

    Json user;
    try {
      user = find_user_object(page.body);
    } catch (const std::exception& e) {
      log_.warning("[Check_Loggenin] Parse Error: {}", e.what());
      result_.Loggenin = UNREADABLE;
      return Next::stop;
    }
    const Json& name = user["name"];
    if (is_empty_value(name)) {
      log_.warning("[Check_Loggenin] Nama toko tidak ditemukan.");
      result_.Loggenin = NOT_LOGGED_IN;
      return Next::stop;
    }
    result_.Loggenin = LOGGED_IN;
    result_.StoreName = scalar_cell(name);
    access_token_ = find_access_token(page.body);
    return Next::go_on;
  }

  // The page's answer renews the session's cookies; keeping them keeps the session alive. A session
  // file that could not be read is left alone: writing would replace the user's stored session (say,
  // one sealed with another key) by the few cookies of this answer.
  void write_back_cookies() {
    if (!checker_.cookies_read()) return;
    try {
      checker_.save_updated_cookies();
    } catch (const std::exception&) {
      // A failed write changes nothing in the result; the next check writes again.
    }
  }

  void read_field(const ApiField& f, const std::string& url, const httpclient::Headers& headers) {
    helpers::Cell& target = result_.*f.result_field;
    try {
      const Json body = parse_json_body(checker_.session().get(url, headers));
      const Json& value = field(body, f.answer_field);
      target = f.as_integer ? helpers::Cell(integer_value(value)) : scalar_cell(value);
    } catch (const httpclient::TransportError& e) {
      log_.warning(fmt::runtime(f.transport_warning), e.what());
      target = std::int64_t{TRANSPORT_FAILURE};
    } catch (const std::exception& e) {
      log_.warning(fmt::runtime(f.other_warning), e.what());
      target = std::int64_t{UNREADABLE};
    }
  }

  ProfileCheck& checker_;
  const prettylog::Logger& log_;
  CheckResult result_;
  std::string access_token_;  // as found in the page
};

}  // namespace

CheckResult ProfileCheck::cek_status_bukalapak() { return BukalapakStatusCheck(*this).run(); }

}  // namespace kiosdeck::crawler
