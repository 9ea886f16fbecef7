// A marketplace that answers at once and then trickles its body never trips the per-wait read time-out;
// the overall limit of each request still ends the check in bounded time.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "crawler/profile_check.h"
#include "crawler_fixture.h"
#include "fakes/trickle_server.h"
#include "httpclient/http_session.h"

using namespace kiosdeck;
namespace kt = kiosdeck::testing;
using Clock = std::chrono::steady_clock;

namespace {

// Faster than the 1 byte/s under which a wait counts as a stalled read.
constexpr std::chrono::milliseconds TRICKLE{250};

}  // namespace

TEST(RequestLimit, TrickledAnswerEndsAtTheSessionsOverallLimit) {
  kt::TrickleServer server(TRICKLE);
  httpclient::SessionOptions options;
  options.total_timeout = std::chrono::milliseconds(1500);
  httpclient::HttpSession session(options);
  const auto started = Clock::now();
  try {
    (void)session.get(server.origin() + "/slow");
    ADD_FAILURE() << "the trickled answer was taken as complete";
  } catch (const httpclient::TransportError& e) {
    EXPECT_TRUE(e.timed_out()) << e.what();
  }
  const auto spent = Clock::now() - started;
  EXPECT_GE(spent, std::chrono::milliseconds(1400));
  EXPECT_LT(spent, std::chrono::seconds(10));
}

TEST(RequestLimit, TrickledLogInIsATransportFailureWithinTheChecksLimit) {
  kt::TrickleServer server(TRICKLE);
  kt::CrawlerEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", server.origin()}}};
  crawler::ProfileCheck checker(env.session_file({kt::cookie("SPC_CDS", "x", "127.0.0.1")}));
  const auto started = Clock::now();
  const auto result = as_json(checker.cek_status("shopee"));
  const auto spent = Clock::now() - started;
  EXPECT_EQ(result["Loggenin"], -2);
  const auto warnings = env.messages("WARNING");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("[Check_Loggenin] Read Timeout: ")) << warnings[0];
  EXPECT_EQ(server.requests(), 1);
  EXPECT_GE(spent, std::chrono::seconds(crawler::REQUEST_TOTAL_TIMEOUT - 1));
  EXPECT_LT(spent, std::chrono::seconds(crawler::REQUEST_TOTAL_TIMEOUT + 15));
}
