// A profile's refresh through its own proxy: real tinyproxy and microsocks on loopback ports in front
// of the loopback marketplaces, a real database and real session files.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/proxy_model.h"
#include "database/stack_profile_update.h"
#include "fakes/bukalapak_fake.h"
#include "fakes/shopee_seller_fake.h"
#include "monitor/refresh_profile_status.h"
#include "support/installation.h"
#include "support/typed_profile.h"
#include "support/loopback_proxies.h"
#include "unit/database_fixture.h"

namespace kiosdeck::monitor {
namespace {

using database::ProxyModel;
using database::StackProfileUpdate;
using testing::BukalapakFake;
using testing::Json;
using testing::Microsocks;
using testing::MonitorEnv;
using testing::ShopeeSellerFake;
using testing::Tinyproxy;

helpers::ProxyAddress address(const std::string& text) { return helpers::parse_proxy_address(text).address.value(); }

std::string host_port(const std::string& origin) { return origin.substr(origin.find("://") + 3); }

std::vector<std::pair<std::string, std::string>> marketplaces(const ShopeeSellerFake& shopee, const BukalapakFake& bukalapak) {
  auto env = bukalapak.env();
  env.emplace_back("KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee.origin());
  return env;
}

class RefreshThroughProxy : public ::testing::Test {
 protected:
  RefreshThroughProxy() { StackProfileUpdate::push_update(); }
  ~RefreshThroughProxy() override { StackProfileUpdate::push_update(); }

  Json add(const std::string& type) {
    const Json row = env.add_profile({{"Name", "Toko " + type}, {"Type", type}, {"Username", "budi"}});
    if (type == "shopee") env.write_session(row["Id"], testing::shopee_session());
    if (type == "bukalapak") env.write_session(row["Id"], {testing::session_cookie("_bl_session", "stored")});
    return row;
  }

  ShopeeSellerFake shopee;
  BukalapakFake bukalapak;
  MonitorEnv env{marketplaces(shopee, bukalapak)};
  testing::TempDir proxies_folder;
};

TEST_F(RefreshThroughProxy, EveryRequestOfAProxiedCheckIsATunnelAndAProfileWithoutOneGoesDirect) {
  Tinyproxy tiny(proxies_folder.path());
  const Json proxied = add("shopee");
  const Json direct = add("shopee");
  ASSERT_TRUE(ProxyModel::set(proxied["Id"].get<std::int64_t>(), address(tiny.url())));

  const auto through = refresh_porfile_status(testing::typed(proxied));
  EXPECT_TRUE(through.success);
  EXPECT_EQ(testing::json_of(through.profile)["Loggenin"], 1);
  EXPECT_EQ(testing::json_of(through.profile)["StoreName"], ShopeeSellerFake::STORE_NAME);
  const std::size_t made = shopee.server().requests().size();
  ASSERT_GT(made, 0u);
  // A tunnel per connection the check opened, and the proxy never saw a request of its own to read.
  EXPECT_GE(tiny.tunnels_to(host_port(shopee.origin())), 1u);
  for (const auto& request : tiny.requests()) EXPECT_TRUE(request.starts_with("CONNECT ")) << request;

  const auto tunnels_before = tiny.requests().size();
  const auto straight = refresh_porfile_status(testing::typed(direct));
  EXPECT_EQ(testing::json_of(straight.profile)["Loggenin"], 1);
  EXPECT_GT(shopee.server().requests().size(), made);
  EXPECT_EQ(tiny.requests().size(), tunnels_before);

  // The password is handed to libcurl only: not in the log, even at DEBUG.
  EXPECT_EQ(testing::read_file(env.log_file()).find(tiny.password()), std::string::npos);
  EXPECT_NE(testing::read_file(env.log_file()).find("http://seller:***@127.0.0.1:" + std::to_string(tiny.port())),
            std::string::npos);
}

// The environment's proxy settings are for profiles without a proxy of their own: neither no_proxy
// nor another proxy named there turns a profile's own proxy aside.
TEST_F(RefreshThroughProxy, TheProfilesOwnProxyIgnoresTheEnvironmentsProxySettings) {
  Tinyproxy tiny(proxies_folder.path());
  const std::string dead = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
  testing::ScopedEnv no_proxy("no_proxy", std::string("*"));
  testing::ScopedEnv http_proxy("http_proxy", dead);
  testing::ScopedEnv all_proxy("all_proxy", dead);
  const Json row = add("shopee");
  ASSERT_TRUE(ProxyModel::set(row["Id"].get<std::int64_t>(), address(tiny.url())));
  const auto result = refresh_porfile_status(testing::typed(row));
  EXPECT_EQ(testing::json_of(result.profile)["Loggenin"], 1);
  EXPECT_GE(tiny.tunnels_to(host_port(shopee.origin())), 1u);
}

TEST_F(RefreshThroughProxy, SocksProxyCarriesTheCheckUntilItStops) {
  Microsocks socks(proxies_folder.path());
  const Json row = add("bukalapak");
  ASSERT_TRUE(ProxyModel::set(row["Id"].get<std::int64_t>(), address(socks.url("socks5h"))));

  const auto through = refresh_porfile_status(testing::typed(row));
  EXPECT_EQ(testing::json_of(through.profile)["Loggenin"], 1);
  EXPECT_EQ(testing::json_of(through.profile)["Saldo"], BukalapakFake::WALLET_AMOUNT);
  EXPECT_GE(socks.connections_to(host_port(bukalapak.web().origin())), 1u);
  EXPECT_GE(socks.connections_to(host_port(bukalapak.api().origin())), 1u);

  socks.stop();
  const std::size_t reached = bukalapak.web().requests().size();
  const auto session_before = testing::read_file(env.session_file(row["Id"]));
  const auto stopped = refresh_porfile_status(testing::typed(row));
  EXPECT_TRUE(stopped.success);
  EXPECT_EQ(testing::json_of(stopped.profile)["Loggenin"], -2);
  EXPECT_EQ(bukalapak.web().requests().size(), reached);
  EXPECT_EQ(testing::read_file(env.session_file(row["Id"])), session_before);
}

// A proxy that refuses the password or does not answer is a connection failure: never "logged out",
// and the session file (which a Bukalapak check rewrites after every answer) stays as it was.
TEST_F(RefreshThroughProxy, RefusedPasswordOrDeadProxyIsAConnectionFailureThatKeepsTheSession) {
  Tinyproxy tiny(proxies_folder.path());
  Microsocks socks(proxies_folder.path());
  const std::string dead_port = std::to_string(testing::unused_loopback_port());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tinyproxy, wrong password", "http://seller:wrong@127.0.0.1:" + std::to_string(tiny.port())},
      {"tinyproxy, no credentials", tiny.server("http")},
      {"microsocks, wrong password", "socks5://seller:wrong@127.0.0.1:" + std::to_string(socks.port())},
      {"microsocks, socks5h, wrong password", "socks5h://seller:wrong@127.0.0.1:" + std::to_string(socks.port())},
      {"nothing listening, http", "http://u:p@127.0.0.1:" + dead_port},
      {"nothing listening, socks5", "socks5://u:p@127.0.0.1:" + dead_port},
  };
  for (const auto& [name, proxy] : cases) {
    for (const std::string type : {"bukalapak", "shopee"}) {
      const Json row = add(type);
      ASSERT_TRUE(ProxyModel::set(row["Id"].get<std::int64_t>(), address(proxy)));
      const auto before = testing::read_file(env.session_file(row["Id"]));
      bukalapak.web().clear_records();
      shopee.server().clear_records();

      const auto result = refresh_porfile_status(testing::typed(row));
      EXPECT_TRUE(result.success) << name << " " << type;
      EXPECT_EQ(testing::json_of(result.profile)["Loggenin"], -2) << name << " " << type;
      EXPECT_EQ(bukalapak.web().requests().size() + shopee.server().requests().size(), 0u) << name << " " << type;
      EXPECT_EQ(testing::read_file(env.session_file(row["Id"])), before) << name << " " << type;
    }
  }
  EXPECT_EQ(testing::read_file(env.log_file()).find(tiny.password()), std::string::npos);
}

TEST_F(RefreshThroughProxy, AStoredProxyThatNoLongerReadsMakesNoRequestAndReadsAsUnreachable) {
  const Json row = add("shopee");
  ASSERT_TRUE(ProxyModel::set(row["Id"].get<std::int64_t>(), address("http://u:p@127.0.0.1:9")));
  // What a changed cipher pass phrase leaves behind: a text that no longer deciphers.
  database::testing::OtherProgram(configs::constants().APP_DATABASE).must("UPDATE ProfileProxies SET Proxy = 'rusak'");
  shopee.server().clear_records();

  const auto result = refresh_porfile_status(testing::typed(row));
  EXPECT_FALSE(result.success);
  EXPECT_NE(result.message.find("tidak bisa dibaca"), std::string::npos) << result.message;
  EXPECT_EQ(testing::json_of(result.profile)["Loggenin"], -2);
  EXPECT_EQ(shopee.server().requests().size(), 0u);
}

}  // namespace
}  // namespace kiosdeck::monitor
