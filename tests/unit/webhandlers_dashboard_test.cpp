// The dashboard totals, computed on a real database and served by the real server.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/installation.h"
#include "database/stack_profile_update.h"
#include "helpers/json_output.h"
#include "httpserver/application.h"
#include "support/server_thread.h"
#include "support/typed_profile.h"
#include "support/web_client.h"
#include "monitor/dashboard_report.h"
#include "webhandlers/webapi/dashboard_handler.h"

namespace kiosdeck::webhandlers {
namespace {

using monitor::get_dashboard_report;
using testing::Json;

class DashboardTest : public ::testing::Test {
 protected:
  std::string answer() {
    const auto reply = testing::http_request(server.port(), "GET", "/api/dashboard");
    if (!reply) return "no answer";
    EXPECT_EQ(reply->header("Content-Type"), "application/json");
    return std::to_string(reply->status) + " " + reply->body;
  }
  void add(const std::string& type, std::int64_t saldo, std::int64_t orders = 0, std::int64_t chats = 0,
           std::int64_t comments = 0, int active = 1) {
    env.add_profile({{"Type", type},
                     {"Saldo", saldo},
                     {"NotifOrderPending", orders},
                     {"NotifChat", chats},
                     {"NotifComment", comments},
                     {"IsActive", active}});
  }

  testing::MonitorEnv env;
  httpserver::Application app{{{"/api/dashboard", std::make_shared<DashboardHandler>()}}};
  testing::ServerThread server{app};
};

TEST_F(DashboardTest, EmptyTableGivesZerosAndTheVersion) {
  EXPECT_EQ(answer(),
            "200 {\"total_profiles\": 0, \"total_profiles_shopee\": 0, \"total_profiles_bukalapak\": 0, "
            "\"total_profiles_tokopedia\": 0, \"total_Saldo\": 0, \"total_NotifOrderPending\": 0, "
            "\"total_NotifChat\": 0, \"total_NotifComment\": 0, \"version\": \"2.1.20\"}");
}

TEST_F(DashboardTest, CountsByExactTypeAndSumsOnlyPositiveValues) {
  add("shopee", 1000, 2, -2, 0);
  add("shopee", -1, -1, 3, 0, 0);  // inactive profiles count alike
  add("bukalapak", 500, 0, 4, -2);
  add("tokopedia", -2, 5, 0, 6);
  add("Shopee", 9000, 9, 9, 9);  // no ProfileType: counted nowhere, but its positive values add
  add("", 0);

  const Json report = get_dashboard_report();
  const Json expected = {{"total_profiles", 4},          {"total_profiles_shopee", 2}, {"total_profiles_bukalapak", 1},
                         {"total_profiles_tokopedia", 1}, {"total_Saldo", 10500},      {"total_NotifOrderPending", 16},
                         {"total_NotifChat", 16},         {"total_NotifComment", 15},  {"version", "2.1.20"}};
  EXPECT_EQ(report, expected);
  EXPECT_EQ(answer(), "200 " + helpers::json_dumps(expected));
}

TEST_F(DashboardTest, UpdatesStillQueuedAreNotCounted) {
  const Json row = env.add_profile({{"Type", "shopee"}, {"Saldo", 100}});
  database::Profile update = testing::typed(row);
  update.Saldo = std::int64_t{900};
  database::StackProfileUpdate::update(database::update_of(update));
  EXPECT_EQ(get_dashboard_report()["total_Saldo"], 100);
  database::StackProfileUpdate::push_update();
  EXPECT_EQ(get_dashboard_report()["total_Saldo"], 900);
}

}  // namespace
}  // namespace kiosdeck::webhandlers
