// Why each profile reads as it does: the reasons that real refreshes against the loopback
// marketplaces give, as the page reads them through the real server and route.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_services.h"
#include "botengine_live_page.h"
#include "database/stack_profile_update.h"
#include "fakes/shopee_seller_fake.h"
#include "fakes/tokopedia_gql_fake.h"
#include "monitor/refresh_profile_status.h"
#include "monitor/status_reason.h"
#include "monitor/status_reasons.h"
#include "support/installation.h"
#include "support/typed_profile.h"
#include "webhandlers/webapi/system_handler.h"

namespace kiosdeck::webhandlers {
namespace {

using testing::FakeReply;
using testing::Json;
using testing::ShopeeSellerFake;
using testing::TokopediaGqlFake;

// Each test starts both fake marketplaces, points the monitor at them through environment
// variables, and serves SystemHandler at /api/system/ on a live page that the reasons are read
// from.
class StatusReasonsTest : public ::testing::Test {
 protected:
  StatusReasonsTest() {
    database::StackProfileUpdate::push_update();
    // The keys of this test's database were other profiles' in earlier tests.
    monitor::StatusReasons::clear();
  }
  ~StatusReasonsTest() override { database::StackProfileUpdate::push_update(); }

  // The reasons the page reads, by Id.
  std::map<std::string, Json> read_reasons() {
    // One GET of profile_status_reasons. Entries are keyed by the JSON text of their Id, so an Id
    // of 3 becomes key "3" and lookups must use the same dump() form.
    const auto reply = testing::http_request(page.port(), "GET", "/api/system/profile_status_reasons");
    EXPECT_TRUE(reply && reply->status == 200);
    const Json answer = Json::parse(reply->body);
    EXPECT_EQ(answer["success"], true);
    std::map<std::string, Json> out;
    for (const auto& entry : answer["data"]) out[entry["Id"].dump()] = entry;
    return out;
  }

  // The fakes are declared before env, so their origin() values already exist when env's
  // environment list is built.
  ShopeeSellerFake shopee;
  TokopediaGqlFake tokopedia;
  testing::MonitorEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee.origin()},
                           {"KIOSDECK_TOKOPEDIA_GQL_ORIGIN", tokopedia.origin()},
                           {"KIOSDECK_TOKOPEDIA_WEB_ORIGIN", "https://www.tokopedia.test"}}};
  testing::LivePage page{{{"/api/system/([a-zA-Z0-9_-]*)", std::make_shared<SystemHandler>(kiosdeck::testing::test_services())}}};
};

// Each case adds one profile, optionally writes a session file and refreshes it once. All reasons
// are then fetched in a single request and checked against the cases.
TEST_F(StatusReasonsTest, EachCheckOutcomeHasItsOwnReasonOnTheRow) {
  struct Case {
    const char* name;
    std::string type;
    std::string username;
    bool session;
    std::optional<FakeReply> login;  // replaces the Shopee log-in answer from this case on
    std::string reason;
    std::string account;  // masked; empty: none
  };
  const std::vector<Case> cases = {
      {"healthy session", "shopee", "budi", true, std::nullopt, "logged_in", ""},
      {"never opened here", "shopee", "budi", false, std::nullopt, "never_opened", ""},
      {"session refused", "shopee", "budi", true, FakeReply::json(401, {{"error", "unauthorized"}}), "refused", ""},
      {"answer unreadable", "shopee", "budi", true, FakeReply::text(200, "<html>maintenance</html>"), "unreadable", ""},
      {"marketplace unreachable", "shopee", "budi", true, FakeReply::closed(), "unreachable", ""},
      {"session of another account", "tokopedia", "pemilik@toko.id", true, std::nullopt, "foreign_account",
       "0812\u2026890"},
      {"session of this account", "tokopedia", "081234567890", true, std::nullopt, "logged_in", ""},
  };
  std::vector<std::pair<Json, const Case*>> checked;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The replaced answer stays in force for all later cases, so order matters. After "marketplace
    // unreachable" the fake only closes connections, and only Tokopedia cases follow it.
    if (c.login) shopee.answer(ShopeeSellerFake::LOGIN, *c.login);
    const Json row = env.add_profile({{"Name", c.name}, {"Type", c.type}, {"Username", c.username}});
    if (c.session) {
      // Shopee profiles get the prepared Shopee session; Tokopedia profiles get a single
      // _SID_Tokopedia_ cookie.
      env.write_session(row["Id"], c.type == "shopee" ? testing::shopee_session()
                                                      : pcookies::CookieList{testing::session_cookie("_SID_Tokopedia_", "sid")});
    }
    monitor::refresh_porfile_status(testing::typed(row));
    checked.emplace_back(row["Id"], &c);
  }

  const auto reasons = read_reasons();
  for (const auto& [id, c] : checked) {
    SCOPED_TRACE(c->name);
    // Every refreshed profile must have an entry, keyed by the same dump() form that read_reasons
    // uses.
    ASSERT_TRUE(reasons.count(id.dump()));
    const Json& entry = reasons.at(id.dump());
    EXPECT_EQ(entry["reason"], c->reason);
    EXPECT_FALSE(entry["text"].get<std::string>().empty());
    if (c->account.empty()) {
      // With no account to show, the field is JSON null rather than an empty string.
      EXPECT_TRUE(entry["account"].is_null()) << entry;
    } else {
      EXPECT_EQ(entry["account"], c->account);
      // The masked account appears both in its own field and inside the readable text.
      EXPECT_NE(entry["text"].get<std::string>().find(c->account), std::string::npos) << entry;
    }
    // The other account is never shown whole.
    const std::string shown = entry.dump();
    // Neither the fake's full phone nor the email domain may appear anywhere in the entry.
    EXPECT_EQ(shown.find(TokopediaGqlFake::PHONE), std::string::npos) << shown;
    EXPECT_EQ(shown.find("example.co.id"), std::string::npos) << shown;
  }
  // Every reason reads differently.
  std::set<std::string> texts;
  for (const auto& [id, entry] : reasons) texts.insert(entry["text"].get<std::string>());
  // Seven cases share six texts: the two logged_in cases read the same and each of the other five
  // reasons differs.
  EXPECT_EQ(texts.size(), 6u);
}

// Refreshing a foreign session removes its session file. The next refresh finds no file, yet the
// stored reason stays foreign_account until an accepted session replaces it.
TEST_F(StatusReasonsTest, ARemovedForeignSessionKeepsItsReasonAtTheNextCheck) {
  const Json row = env.add_profile({{"Name", "Toko"}, {"Type", "tokopedia"}, {"Username", "pemilik@toko.id"}});
  env.write_session(row["Id"], {testing::session_cookie("_SID_Tokopedia_", "sid")});
  monitor::refresh_porfile_status(testing::typed(row));
  ASSERT_FALSE(std::filesystem::exists(env.session_file(row["Id"])));

  // The bot's next pass finds no session file: the seller must still read why.
  const auto again = monitor::refresh_porfile_status(testing::typed(row));
  // The refresh result reads as never opened, while the reason the page reads (next line) stays
  // foreign_account.
  EXPECT_EQ(again.message, "Profile belum pernah dibuka.");
  EXPECT_EQ(read_reasons().at(row["Id"].dump())["reason"], "foreign_account");

  // A new session that the marketplace accepts replaces it.
  env.write_session(row["Id"], {testing::session_cookie("_SID_Tokopedia_", "sid")});
  Json owner = row;
  // The Username now matches the account the fake's session reports, so the same cookie is
  // accepted and the reason becomes logged_in.
  owner["Username"] = "sinar.jaya@example.co.id";
  monitor::refresh_porfile_status(testing::typed(owner));
  EXPECT_EQ(read_reasons().at(row["Id"].dump())["reason"], "logged_in");
}

// Without any refresh, a profile with no session file is listed as never_opened. One with a file
// is not listed until its first check decides.
TEST_F(StatusReasonsTest, AProfileNotYetCheckedReadsAsNeverOpenedOnlyWithoutASessionFile) {
  const Json without = env.add_profile({{"Name", "Baru"}, {"Type", "shopee"}});
  const Json with = env.add_profile({{"Name", "Bersesi"}, {"Type", "shopee"}});
  env.write_session(with["Id"], testing::shopee_session());
  const auto reasons = read_reasons();
  ASSERT_TRUE(reasons.count(without["Id"].dump()));
  EXPECT_EQ(reasons.at(without["Id"].dump())["reason"], "never_opened");
  EXPECT_EQ(reasons.count(with["Id"].dump()), 0u) << "the first check tells";
}

TEST(StatusReasonMask, AccountsShownWithoutGivingThemAway) {
  const std::pair<std::string, std::string> cases[] = {
      {"081234567890", "0812\u2026890"},
      {"+62 812-3456-7890", "6281\u2026890"},
      {"sinar.jaya@example.co.id", "si\u2026@example.co.id"},
      {"ab@x.id", "a\u2026"},
      {"budi", "b\u2026"},
      {"\u00e9lok", "\u00e9\u2026"},
      {"", ""},
  };
  for (const auto& [account, masked] : cases) EXPECT_EQ(monitor::masked_account(account), masked) << account;
  // masked_login_key masks the email when the other key is "none", and masks the phone when one is
  // present.
  EXPECT_EQ(monitor::masked_login_key(Json::array({"sinar.jaya@example.co.id", "none"})), "si\u2026@example.co.id");
  EXPECT_EQ(monitor::masked_login_key(Json::array({"sinar.jaya@example.co.id", "081234567890"})), "0812\u2026890");
}

}  // namespace
}  // namespace kiosdeck::webhandlers
