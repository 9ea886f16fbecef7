#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_http_server.h"

namespace kiosdeck::testing {

// Bukalapak as its status check sees it: the web site's home page, which embeds the signed-in account
// and the REST API's access token, and the REST API, which answers only that token. Until a test
// replaces an answer, both play a healthy signed-in seller.
class BukalapakFake {
 public:
  static constexpr std::string_view HOME = "/";
  static constexpr std::string_view BALANCE = "/pushes/balance";
  static constexpr std::string_view TRANSACTIONS = "/transactions";
  static constexpr std::string_view CHAT_ROOMS = "/chat/rooms";

  // What the healthy seller answers.
  static constexpr long long USER_ID = 48213377;
  static constexpr std::string_view STORE_NAME = "Grosir Berkah Abadi";
  static constexpr std::string_view ACCESS_TOKEN = "u7Xq2-Lk9_dP0vR4sT.yZ3";
  static constexpr long long WALLET_AMOUNT = 275500;
  static constexpr long long SALES_TO_PROCESS = 3;
  static constexpr long long UNREAD_ROOMS = 6;
  // Cookies the home page sets on every visit.
  static constexpr std::string_view SESSION_COOKIE = "_bl_session";
  static constexpr std::string_view SESSION_VALUE = "renewed-by-home-page";
  static constexpr std::string_view XSRF_VALUE = "xsrf-from-home-page";

  BukalapakFake();
  FakeHttpServer& web() { return *web_; }
  FakeHttpServer& api() { return *api_; }
  // KIOSDECK_BUKALAPAK_WEB_ORIGIN and KIOSDECK_BUKALAPAK_API_ORIGIN pointing at this fake.
  std::vector<std::pair<std::string, std::string>> env() const;

  // Replaces the home page.
  void home(FakeReply reply);
  // Replaces the answer of one API path (GET).
  void answer(std::string_view api_path, FakeReply reply);

  // Pieces of a home page.
  static std::string base64(std::string_view bytes);
  // The script statement that hands the account to the page: var USER=JSON.parse(atob('<Base64>'))
  static std::string user_statement(std::string_view user_json_bytes);
  static std::string user_statement(const nlohmann::json& user);
  // The line of the page's state that carries the access token.
  static std::string token_statement(std::string_view token);
  // An HTML page holding these lines among others.
  static std::string page(const std::vector<std::string>& script_lines);
  // The healthy seller's page.
  static std::string healthy_page();
  static nlohmann::json healthy_user();
  // The home page answer with the cookies of every visit.
  static FakeReply home_reply(std::string page);

 private:
  std::unique_ptr<FakeHttpServer> web_;
  std::unique_ptr<FakeHttpServer> api_;
};

}  // namespace kiosdeck::testing
