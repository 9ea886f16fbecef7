// Certificate checks of the checker's HTTPS requests: a server is trusted only through a known CA,
// and KIOSDECK_CA_BUNDLE adds one.
#include <string>

#include <gtest/gtest.h>

#include "crawler/profile_check.h"
#include "crawler_fixture.h"
#include "fakes/fake_http_server.h"
#include "fakes/shopee_seller_fake.h"
#include "fakes/test_pki.h"

using namespace kiosdeck;
namespace kt = kiosdeck::testing;

// Sets up a test PKI whose server certificate backs the HTTPS fake and writes its CA to a file. It
// also writes the CA of a second, unrelated PKI, so one case offers a valid CA that did not sign
// the server.
TEST(CheckOverTls, ServerIsTrustedOnlyThroughTheAddedCa) {
  const auto pki = kt::make_test_pki();
  kt::ShopeeSellerFake fake(kt::FakeHttpServer::https(pki.server_cert, pki.server_key));
  ASSERT_TRUE(fake.origin().starts_with("https://"));
  kt::CrawlerEnv files;
  const auto ca_file = files.path("test-ca.pem");
  kt::write_file(ca_file, pki.ca_cert);
  const auto other_ca = kt::make_test_pki();
  const auto other_ca_file = files.path("other-ca.pem");
  kt::write_file(other_ca_file, other_ca.ca_cert);

  struct Case {
    std::string name;
    std::optional<std::string> ca_bundle;
    int loggenin;
  };
  const std::vector<Case> cases = {
      {"CA added", ca_file.string(), 1},
      {"no CA added", std::nullopt, -2},
      {"another CA added", other_ca_file.string(), -2},
      {"CA file missing", files.path("missing.pem").string(), -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> env{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", fake.origin()}};
    // Clears KIOSDECK_CA_BUNDLE for this iteration so a value inherited from the outer environment
    // cannot decide the "no CA added" case; the bundle is then set only when the case names one.
    kt::ScopedEnv no_bundle("KIOSDECK_CA_BUNDLE", nullptr);
    if (c.ca_bundle) env.emplace_back("KIOSDECK_CA_BUNDLE", *c.ca_bundle);
    kt::CrawlerEnv local(env);
    // Resets the fake's log so the request count below covers only this case.
    fake.server().clear_records();
    crawler::ProfileCheck checker(local.session_file({kt::cookie("SPC_CDS", "tls")}));
    const auto result = as_json(checker.cek_status("shopee"));
    EXPECT_EQ(result["Loggenin"], c.loggenin);
    if (c.loggenin == 1) {
      EXPECT_EQ(result["StoreName"], kt::ShopeeSellerFake::STORE_NAME);
      // Once the handshake is trusted, the full check runs and sends six requests to the fake.
      EXPECT_EQ(fake.server().requests().size(), 6u);
    } else {
      // A refused certificate ends the check before any request reaches the fake's handler. The
      // failure is reported with the same Read Timeout prefix as network errors.
      EXPECT_TRUE(fake.server().requests().empty());
      const auto w = local.messages("WARNING");
      ASSERT_EQ(w.size(), 1u);
      EXPECT_TRUE(w[0].starts_with("[Check_Loggenin] Read Timeout: ")) << w[0];
    }
  }
}

// Secure cookies, with or without a domain, go over HTTPS and never over plain HTTP.
TEST(CheckOverTls, SecureCookiesGoOverHttpsOnly) {
  const auto pki = kt::make_test_pki();
  const auto tls = kt::FakeHttpServer::https(pki.server_cert, pki.server_key);
  kt::FakeHttpServer plain;
  // Both servers get the same empty-object reply on the same path, so the scheme is the only
  // difference between the two requests.
  for (auto* server : {tls.get(), &plain}) server->on("GET", "/a", kt::FakeReply::json(200, nlohmann::json::object()));
  kt::CrawlerEnv files;
  const auto ca_file = files.path("test-ca.pem");
  kt::write_file(ca_file, pki.ca_cert);
  kt::CrawlerEnv env{{{"KIOSDECK_CA_BUNDLE", ca_file.string()}}};

  // Returns a copy of the given cookie with its secure flag set.
  auto secure = [](pcookies::SessionCookie r) {
    r["secure"] = true;
    return r;
  };
  // Built by hand with no domain, unlike kt::cookie, so a secure cookie without a domain is
  // covered too.
  pcookies::SessionCookie anywhere = pcookies::SessionCookie();
  anywhere["name"] = "secure_anywhere";
  anywhere["value"] = "1";
  anywhere["secure"] = true;
  crawler::ProfileCheck checker(
      env.session_file({anywhere, secure(kt::cookie("secure_host", "2")), kt::cookie("plain", "3")}));
  (void)checker.session().get(tls->origin() + "/a");
  (void)checker.session().get(plain.origin() + "/a");
  using Sent = std::vector<std::pair<std::string, std::string>>;
  ASSERT_EQ(tls->requests().size(), 1u);
  ASSERT_EQ(plain.requests().size(), 1u);
  // Over HTTPS all three cookies are sent in stored order. Over plain HTTP only the cookie without
  // the secure flag is sent.
  EXPECT_EQ(kt::cookies_sent(tls->requests()[0].header("Cookie")),
            (Sent{{"secure_anywhere", "1"}, {"secure_host", "2"}, {"plain", "3"}}));
  EXPECT_EQ(kt::cookies_sent(plain.requests()[0].header("Cookie")), (Sent{{"plain", "3"}}));
}
