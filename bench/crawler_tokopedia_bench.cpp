// One Tokopedia status check against a loopback GraphQL endpoint.
//  1. CPU time of the checking thread per check, against an instant fake, next to the same five
//     POSTs made with a bare HTTP session (the floor: libcurl and the sockets alone).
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
#include "fakes/tokopedia_gql_fake.h"

#include "configs/constants.h"
#include "crawler/gql_body.h"
#include "crawler/profile_check.h"
#include "crawler/tokopedia_queries.h"
#include "httpclient/http_session.h"
#include "bench_fixtures.h"
#include "check_bench.h"
#include "pcookies/session_file.h"

namespace {

using kiosdeck::bench::cookie;
using kiosdeck::bench::session_cookies;

using kiosdeck::testing::TokopediaGqlFake;

// The five exchanges of a check made with a bare session: the same bodies and headers (the session's
// Cookie header composed beforehand), no cookie rules, no reading.
void bare_five(const std::string& url, const std::vector<std::string>& bodies, const std::string& cookies) {
  const auto& c = kiosdeck::configs::constants();
  kiosdeck::httpclient::SessionOptions options;
  options.user_agent = c.USER_AGENT;
  kiosdeck::httpclient::HttpSession session(options);
  const kiosdeck::httpclient::Headers headers{{"content-type", "application/json"},
                                              {"origin", c.TOKOPEDIA_WEB_ORIGIN},
                                              {"referer", c.TOKOPEDIA_WEB_ORIGIN + "/"},
                                              {"x-source", "tokopedia-lite"},
                                              {"x-tkpd-lite-service", "zeus"},
                                              {"cookie", cookies}};
  for (const auto& body : bodies) (void)session.post(url, body, headers);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  namespace kc = kiosdeck::crawler;
  TokopediaGqlFake fake;
  ::setenv("KIOSDECK_TOKOPEDIA_GQL_ORIGIN", fake.origin().c_str(), 1);
  kiosdeck::configs::set_constants(kiosdeck::configs::build_constants());

  const fs::path dir = fs::temp_directory_path() / ("kiosdeck-tokopedia-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "session_1.kds";
  const auto cookies = session_cookies(cookie("_SID_Tokopedia_", std::string(300, 's')), "tkp_", 30);
  kiosdeck::pcookies::save_cookies(file, cookies);
  const std::string header = kiosdeck::bench::cookie_header(cookies);

  auto one_check = [&] {
    kc::ProfileCheck checker(file);
    const auto result = checker.cek_status("tokopedia");
    if (result.Loggenin != 1 || result.NotifChat != kiosdeck::helpers::Cell(std::int64_t{TokopediaGqlFake::UNREAD_CHATS}) || !result.login_key) {
      std::fprintf(stderr, "unexpected result: %s\n", kiosdeck::crawler::check_result_json(result).c_str());
      std::exit(1);
    }
  };

  const std::vector<std::string> bodies = {
      kc::gql_body({{"isAuthenticatedQuery", kc::Json::object(), kc::IS_AUTHENTICATED_QUERY}}),
      kc::gql_body({{"UserProfileQuery", kc::Json::object(), kc::USER_PROFILE_QUERY},
                    {"ProfileDataQuery", kc::Json{{"skipCache", true}}, kc::PROFILE_DATA_QUERY}}),
      kc::gql_body({{"GetCardWidgetData", kc::Json::object(), kc::GET_CARD_WIDGET_DATA_QUERY}}),
      kc::gql_body({{"NotificationCounterQuery", kc::Json::object(), kc::NOTIFICATION_COUNTER_QUERY}}),
      kc::gql_body({{"NotificationQuery", kc::Json::object(), kc::NOTIFICATION_QUERY}}),
  };
  const std::string url = fake.origin() + "/";

  kiosdeck::bench::report_check_costs("Tokopedia", "five POSTs", [&] { bare_five(url, bodies, header); }, one_check, fake.server());

  fake.server().stop();
  fs::remove_all(dir);
  return 0;
}
