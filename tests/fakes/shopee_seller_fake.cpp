/*
 * Registers a canned JSON reply for each of the six seller-centre routes in the constructor, all
 * through answer, which binds the chat log-in path to POST and the rest to GET.
 */
#include "shopee_seller_fake.h"

#include <string>

namespace kiosdeck::testing {

using nlohmann::json;

ShopeeSellerFake::ShopeeSellerFake(std::unique_ptr<FakeHttpServer> server) : server_(std::move(server)) {
  answer(LOGIN, FakeReply::json(200, {{"id", USER_ID}, {"shopid", SHOP_ID}, {"username", "tokomaju"}}));
  answer(WALLET, FakeReply::json(200, {{"code", 0}, {"data", {{"balance", BALANCE}, {"currency", "IDR"}}}}));
  answer(SHOP, FakeReply::json(200, {{"code", 0}, {"data", {{"name", std::string(STORE_NAME)}, {"shop_id", SHOP_ID}}}}));
  answer(ORDER_META, FakeReply::json(200, {{"code", 0}, {"data", {{"toship_unprocessed", TO_SHIP}, {"shipping", 2}}}}));
  answer(CHAT_LOGIN, FakeReply::json(200, {{"token", std::string(CHAT_TOKEN)}, {"user", {{"uid", CHAT_UID}}}}));
  answer(CHAT_UNREAD, FakeReply::json(200, {{"total_unread_count", UNREAD}}));
}

// The method comes from the path alone, so a test replacing a route passes only the path and the
// reply.
void ShopeeSellerFake::answer(std::string_view path, FakeReply reply) {
  server_->on(path == CHAT_LOGIN ? "POST" : "GET", std::string(path), std::move(reply));
}

}  // namespace kiosdeck::testing
