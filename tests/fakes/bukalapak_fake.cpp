/*
 * Serves a scripted Bukalapak over two loopback servers: a web server whose home page carries the
 * signed-in user and the access token inside a script, and an API server whose GET routes answer
 * only requests carrying that token. The constructor installs a healthy seller, and home() and
 * answer() add later routes that win over those defaults because the server matches its newest
 * route first. The static helpers build page text piece by piece, so tests can assemble altered
 * pages from the same parts as the healthy one.
 */
#include "bukalapak_fake.h"

#include <optional>

namespace kiosdeck::testing {
namespace {

using nlohmann::json;

// The value of `key` in a query string, raw; nullopt when absent.
std::optional<std::string> query_value(const std::string& query, std::string_view key) {
  // Walks the '&'-separated items; for "a=1&access_token=xyz" the first item's name "a" misses,
  // start moves to 4, and the second item returns "xyz". An item that matches but has no '='
  // returns "", and values come back without percent-decoding.
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string_view item(query.data() + start, end - start);
    const auto eq = item.find('=');
    if (item.substr(0, eq) == key) return std::string(eq == std::string_view::npos ? "" : item.substr(eq + 1));
    start = end + 1;
  }
  return std::nullopt;
}

// The API refuses every request without the seller's token, as the real one does.
FakeHandler token_checked(json healthy_body) {
  return [healthy_body = std::move(healthy_body)](const RecordedRequest& request) {
    // An absent token gives nullopt, which never equals the string, so a request without
    // access_token also gets the 401.
    if (query_value(request.query(), "access_token") != std::string(BukalapakFake::ACCESS_TOKEN))
      return FakeReply::json(401, {{"errors", json::array({{{"code", 10000}, {"message", "Token tidak valid"}}})},
                                   {"meta", {{"http_status", 401}}}});
    return FakeReply::json(200, healthy_body);
  };
}

}  // namespace

BukalapakFake::BukalapakFake() : web_(std::make_unique<FakeHttpServer>()), api_(std::make_unique<FakeHttpServer>()) {
  home(home_reply(healthy_page()));
  api_->on("GET", std::string(BALANCE),
           token_checked({{"data", {{"wallet_amount", WALLET_AMOUNT}, {"remit_amount", 0}}}, {"meta", {{"http_status", 200}}}}));
  api_->on("GET", std::string(TRANSACTIONS),
           token_checked({{"data", json::array({{{"id", 1}, {"state", "paid"}}, {{"id", 2}, {"state", "paid"}}})},
                          {"meta", {{"total", SALES_TO_PROCESS}, {"limit", 30}, {"offset", 0}, {"http_status", 200}}}}));
  api_->on("GET", std::string(CHAT_ROOMS),
           token_checked({{"data", json::array({{{"id", 901}, {"unread_count", 2}}})},
                          {"meta", {{"total", UNREAD_ROOMS}, {"limit", 20}, {"offset", 0}, {"http_status", 200}}}}));
}

std::vector<std::pair<std::string, std::string>> BukalapakFake::env() const {
  return {{"KIOSDECK_BUKALAPAK_WEB_ORIGIN", web_->origin()}, {"KIOSDECK_BUKALAPAK_API_ORIGIN", api_->origin()}};
}

void BukalapakFake::home(FakeReply reply) { web_->on("GET", std::string(HOME), std::move(reply)); }

void BukalapakFake::answer(std::string_view api_path, FakeReply reply) {
  api_->on("GET", std::string(api_path), std::move(reply));
}

std::string BukalapakFake::base64(std::string_view bytes) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    // Each full group of three bytes becomes four characters; "abc" packs to 0x616263, whose 6-bit
    // slices 24, 22, 9 and 35 give "YWJj".
    for (int shift : {18, 12, 6, 0}) out += alphabet[(n >> shift) & 63];
  }
  // One leftover byte gives two characters and "==", two leftover bytes give three characters and
  // "=", so the output length is always a multiple of four.
  if (const size_t rest = bytes.size() - i; rest > 0) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string BukalapakFake::user_statement(std::string_view user_json_bytes) {
  return "var USER=JSON.parse(atob('" + base64(user_json_bytes) + "'));";
}

std::string BukalapakFake::user_statement(const json& user) { return user_statement(std::string_view(user.dump())); }

std::string BukalapakFake::token_statement(std::string_view token) {
  // The token is pasted between the quotes unescaped, so a token holding a quote or a backslash
  // changes the statement's syntax.
  return R"(window.__STATE__.auth = {"access_token":")" + std::string(token) +
         R"(","created_at":1717000000,"expires_in":31536000,"scope":"public user store","token_type":"bearer"};)";
}

std::string BukalapakFake::page(const std::vector<std::string>& script_lines) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"id\">\n<head>\n<meta charset=\"utf-8\">\n<title>Bukalapak - Jual Beli Online</title>\n"
      "</head>\n<body>\n<div id=\"app\"></div>\n<script>\n";
  for (const auto& line : script_lines) out += "  " + line + "\n";
  out += "</script>\n</body>\n</html>\n";
  return out;
}

json BukalapakFake::healthy_user() {
  return {{"id", USER_ID}, {"username", "grosirberkah"}, {"name", std::string(STORE_NAME)}, {"email", "grosir@example.com"},
          {"confirmed", true}};
}

std::string BukalapakFake::healthy_page() {
  // The first line creates window.__STATE__ before the token statement assigns its auth field;
  // without it, a real browser would have no object to set that field on.
  return page({"window.__STATE__ = window.__STATE__ || {};", user_statement(healthy_user()),
               token_statement(ACCESS_TOKEN), "var CART_COUNT=0;"});
}

FakeReply BukalapakFake::home_reply(std::string page_text) {
  // The two Set-Cookie headers go out as separate lines, since the reply's header list keeps
  // duplicates.
  return FakeReply::text(200, std::move(page_text))
      .with_header("Set-Cookie", std::string(SESSION_COOKIE) + "=" + std::string(SESSION_VALUE) + "; Path=/; HttpOnly")
      .with_header("Set-Cookie", "XSRF-TOKEN=" + std::string(XSRF_VALUE) + "; Path=/");
}

}  // namespace kiosdeck::testing
