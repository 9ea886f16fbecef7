// One Shopee status check against a loopback seller centre.
//  1. CPU time of the checking thread per check, against an instant fake, next to the same six
//     requests made with a bare HTTP session (the floor: libcurl and the sockets alone).
//  2. With 20 ms of latency per answer: wall time of a check over the sum of the fake's service
//     times. The check adds only its own small work to the marketplace's time (target <= 1.05).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_http_server.h"
#include "fakes/shopee_seller_fake.h"

#include "configs/constants.h"
#include "crawler/profile_check.h"
#include "httpclient/http_session.h"
#include "bench_fixtures.h"
#include "check_bench.h"
#include "pcookies/session_file.h"

namespace {

using kiosdeck::bench::cookie;
using kiosdeck::bench::session_cookies;

using kiosdeck::testing::ShopeeSellerFake;

// The six requests of a check made with a bare session sending the same headers (the session's
// Cookie header composed beforehand, the program's User-Agent): no cookie rules, no JSON, no result.
void bare_six(const std::string& origin, const std::string& cookies) {
  kiosdeck::httpclient::SessionOptions options;
  options.user_agent = kiosdeck::configs::constants().USER_AGENT;
  kiosdeck::httpclient::HttpSession session(options);
  const std::string q = "SPC_CDS=cds&SPC_CDS_VER=2";
  const kiosdeck::httpclient::Headers with_cookies{{"cookie", cookies}};
  (void)session.get(origin + std::string(ShopeeSellerFake::LOGIN) + "?" + q, with_cookies);
  (void)session.get(origin + std::string(ShopeeSellerFake::WALLET) + "?wallet_type=0&" + q, with_cookies);
  (void)session.get(origin + std::string(ShopeeSellerFake::SHOP) + "?version=3.1.0&" + q, with_cookies);
  (void)session.get(origin + std::string(ShopeeSellerFake::ORDER_META) + "?" + q, with_cookies);
  (void)session.post(origin + std::string(ShopeeSellerFake::CHAT_LOGIN) + "?source=sc&_uid=0-1&_v=4.9.0&_api_source=sc", "",
                     with_cookies);
  (void)session.get(origin + std::string(ShopeeSellerFake::CHAT_UNREAD) + "?_uid=1&_v=4.9.0&_api_source=sc",
                    {{"authorization", "Bearer t"}, {"cookie", cookies}});
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  ShopeeSellerFake fake;
  ::setenv("KIOSDECK_SHOPEE_SELLER_ORIGIN", fake.origin().c_str(), 1);
  kiosdeck::configs::set_constants(kiosdeck::configs::build_constants());

  const fs::path dir = fs::temp_directory_path() / ("kiosdeck-crawler-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "session_1.kds";
  const auto cookies = session_cookies(cookie("SPC_CDS", "5f1c2a9e-77aa-4b1e-9d1c-0c1b2a3d4e5f"), "SPC_X", 30);
  kiosdeck::pcookies::save_cookies(file, cookies);
  const std::string header = kiosdeck::bench::cookie_header(cookies);

  auto one_check = [&] {
    kiosdeck::crawler::ProfileCheck checker(file);
    const auto result = checker.cek_status("shopee");
    if (result.Loggenin != 1 || result.NotifChat != kiosdeck::helpers::Cell(std::int64_t{ShopeeSellerFake::UNREAD})) {
      std::fprintf(stderr, "unexpected result: %s\n", kiosdeck::crawler::check_result_json(result).c_str());
      std::exit(1);
    }
  };

  kiosdeck::bench::report_check_costs("Shopee", "six requests", [&] { bare_six(fake.origin(), header); }, one_check, fake.server());

  fake.server().stop();
  fs::remove_all(dir);
  return 0;
}
