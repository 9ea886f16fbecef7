#pragma once
#include <memory>
#include <string_view>

#include "fake_http_server.h"

namespace kiosdeck::testing {

// The Shopee seller centre as the status check sees it: six routes answering for a healthy,
// logged-in seller until a test replaces one with server().on(...).
class ShopeeSellerFake {
 public:
  static constexpr std::string_view LOGIN = "/api/v2/login/";
  static constexpr std::string_view WALLET = "/api/v3/finance/get_wallet_status/";
  static constexpr std::string_view SHOP = "/api/v3/general/get_shop/";
  static constexpr std::string_view ORDER_META = "/api/v3/order/get_order_meta/";
  static constexpr std::string_view CHAT_LOGIN = "/webchat/api/v1.2/mini/login";
  static constexpr std::string_view CHAT_UNREAD = "/webchat/api/v1.2/mini/conversation/unread-count";

  // What the healthy seller answers.
  static constexpr long long USER_ID = 123456;
  static constexpr long long SHOP_ID = 987;
  static constexpr long long BALANCE = 150000;
  static constexpr std::string_view STORE_NAME = "Toko Maju Jaya";
  static constexpr long long TO_SHIP = 4;
  static constexpr std::string_view CHAT_TOKEN = "chat-token-abc";
  static constexpr long long CHAT_UID = 5550001;
  static constexpr long long UNREAD = 7;

  // Plain HTTP unless another server (such as FakeHttpServer::https) is given.
  explicit ShopeeSellerFake(std::unique_ptr<FakeHttpServer> server = std::make_unique<FakeHttpServer>());
  FakeHttpServer& server() { return *server_; }
  std::string origin() const { return server_->origin(); }

  // Replaces the answer of one route (the method is the one the check uses on that path).
  void answer(std::string_view path, FakeReply reply);

 private:
  std::unique_ptr<FakeHttpServer> server_;
};

}  // namespace kiosdeck::testing
