// One profile's refresh against loopback marketplaces, on a real database and real session files.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "support/installation.h"
#include "support/typed_profile.h"
#include "database/stack_profile_update.h"
#include "fakes/shopee_seller_fake.h"
#include "fakes/tokopedia_gql_fake.h"
#include "monitor/profile_alerts.h"
#include "monitor/refresh_profile_status.h"
#include "monitor/session_ownership.h"

namespace kiosdeck::monitor {
namespace {

using database::StackProfileUpdate;
using testing::FakeReply;
using testing::Json;
using testing::MonitorEnv;
using testing::ShopeeSellerFake;
using testing::TokopediaGqlFake;

const std::vector<std::string> COLUMNS = {"Id",       "Name",      "Type",      "Username",     "Password",
                                          "Loggenin", "StoreName", "Saldo",     "NotifOrderPending",
                                          "NotifChat", "NotifComment", "IsActive", "LastUpdate", "LastCheck"};

std::vector<std::string> keys_of(const Json& row) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : row.items()) keys.push_back(key);
  return keys;
}

bool is_time_stamp_text(const Json& value) {
  return value.is_string() && RE2::FullMatch(value.get<std::string>(), "20[0-9]{12}");
}

class RefreshTest : public ::testing::Test {
 protected:
  RefreshTest() {
    // Anything queued by an earlier test belongs to no profile of this database.
    StackProfileUpdate::push_update();
    database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, true);
  }
  ~RefreshTest() override { StackProfileUpdate::push_update(); }

  // No sound player is on PATH, so every alert ends in this warning: it counts the alerts.
  std::size_t alerts(const std::string& logger = std::string(REFRESH_LOGGER)) const {
    std::size_t n = 0;
    for (const auto& m : env.messages(logger)) n += m.starts_with("Run Notification Error: ") ? 1 : 0;
    return n;
  }

  ShopeeSellerFake shopee;
  TokopediaGqlFake tokopedia;
  MonitorEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee.origin()},
                  {"KIOSDECK_TOKOPEDIA_GQL_ORIGIN", tokopedia.origin()},
                  {"KIOSDECK_TOKOPEDIA_WEB_ORIGIN", "https://www.tokopedia.test"}}};
};

// A row that a check can visibly change: logged in, named, with a balance and counters.
Json stale_fields(const std::string& type) {
  return {{"Name", "Toko Lama"}, {"Type", type},        {"Username", "budi"},         {"Loggenin", 1},
          {"StoreName", "Lama"}, {"Saldo", 99},         {"NotifOrderPending", 50},    {"NotifChat", 50},
          {"NotifComment", 50},  {"LastUpdate", 7},     {"LastCheck", 20200101000000}};
}

void expect_default_state(const Json& row) {
  EXPECT_EQ(row["Loggenin"], 0);
  EXPECT_EQ(row["StoreName"], "");
  EXPECT_EQ(row["Saldo"], 0);
  EXPECT_EQ(row["NotifOrderPending"], 0);
  EXPECT_EQ(row["NotifChat"], 0);
  EXPECT_EQ(row["NotifComment"], 0);
  EXPECT_EQ(row["LastUpdate"], 0);
}

TEST_F(RefreshTest, HealthyShopeeProfileIsQueuedAndHandedOnWithTheRowsKindsOfValue) {
  Json fields = stale_fields("shopee");
  fields["Password"] = "stored-plain-secret";
  const Json row = env.add_profile(fields);
  env.write_session(row["Id"], testing::shopee_session());
  std::optional<Json> hooked;
  const auto& log = prettylog::get_logger("kiosdeck.botengine.bot_3");

  const auto result = refresh_porfile_status(testing::typed(row), &log, testing::json_hook([&](const Json& updated) { hooked = updated; }));

  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(keys_of(testing::json_of(result.profile)), COLUMNS) << testing::json_of(result.profile).dump();
  EXPECT_EQ(testing::json_of(result.profile)["Loggenin"], 1);
  EXPECT_EQ(testing::json_of(result.profile)["StoreName"], ShopeeSellerFake::STORE_NAME);
  EXPECT_EQ(testing::json_of(result.profile)["Saldo"], ShopeeSellerFake::BALANCE);
  EXPECT_EQ(testing::json_of(result.profile)["NotifOrderPending"], ShopeeSellerFake::TO_SHIP);
  EXPECT_EQ(testing::json_of(result.profile)["NotifChat"], ShopeeSellerFake::UNREAD);
  EXPECT_EQ(testing::json_of(result.profile)["NotifComment"], 0);
  EXPECT_EQ(testing::json_of(result.profile)["LastUpdate"], 0);
  EXPECT_EQ(testing::json_of(result.profile)["Name"], "Toko Lama");
  EXPECT_TRUE(is_time_stamp_text(testing::json_of(result.profile)["LastCheck"])) << testing::json_of(result.profile)["LastCheck"];
  ASSERT_TRUE(hooked);
  EXPECT_EQ(*hooked, testing::json_of(result.profile));
  EXPECT_EQ(shopee.server().requests().size(), 6U);

  // Queued, not written: the table changes with the caller's flush, LastCheck then an integer.
  EXPECT_EQ(env.row(row["Id"])["StoreName"], "Lama");
  EXPECT_EQ(StackProfileUpdate::pending(), 1U);
  StackProfileUpdate::push_update();
  const Json stored = env.row(row["Id"]);
  EXPECT_EQ(stored["LastCheck"], std::stoll(testing::json_of(result.profile)["LastCheck"].get<std::string>()));
  EXPECT_EQ(stored["StoreName"], ShopeeSellerFake::STORE_NAME);
  EXPECT_EQ(stored["Saldo"], ShopeeSellerFake::BALANCE);

  const auto lines = env.messages("kiosdeck.botengine.bot_3");
  const std::string id = row["Id"].dump();
  ASSERT_GE(lines.size(), 4U);
  EXPECT_EQ(lines.front(), "Start checking profile #" + id);
  EXPECT_EQ(env.count("kiosdeck.botengine.bot_3", "Finish checking profile #" + id), 1U);
  EXPECT_EQ(env.count("kiosdeck.botengine.bot_3",
                      "Check result: {\"Loggenin\": 1, \"StoreName\": \"Toko Maju Jaya\", \"NotifOrderPending\": 4, "
                      "\"NotifChat\": 7, \"NotifComment\": 0, \"Saldo\": 150000, \"LastUpdate\": 0}"),
            1U);
  EXPECT_TRUE(lines.back().starts_with("updated_profile_item: {\"Id\": " + id)) << lines.back();
  EXPECT_EQ(lines.back().find("stored-plain-secret"), std::string::npos) << "the stored password stays out of the log";
  EXPECT_NE(lines.back().find("\"Password\": \"***\""), std::string::npos) << lines.back();
  EXPECT_TRUE(env.messages(std::string(REFRESH_LOGGER)).empty()) << "every line goes to the given logger";
}

TEST_F(RefreshTest, StoreNameFailureCodeStaysAnIntegerInTheRowAndTextInTheTable) {
  shopee.answer(ShopeeSellerFake::SHOP, FakeReply::text(200, "<html>not json</html>"));
  const Json row = env.add_profile(stale_fields("shopee"));
  env.write_session(row["Id"], testing::shopee_session());

  const auto result = refresh_porfile_status(testing::typed(row));
  EXPECT_TRUE(result.success) << "a check that met failures still ran to its end";
  EXPECT_EQ(testing::json_of(result.profile)["StoreName"], -1);
  StackProfileUpdate::push_update();
  EXPECT_EQ(env.row(row["Id"])["StoreName"], "-1");
}

TEST_F(RefreshTest, FailedRefreshesQueueTheLoggedOutState) {
  struct Case {
    std::string name;
    std::string type;
    bool session_file;
    std::string message;
    std::string warning_start;
  };
  const std::vector<Case> cases = {
      {"no session file", "shopee", false, "Profile belum pernah dibuka.",
       "File cookie tidak ditemukan. Profile belum pernah dibuka."},
      {"type with a capital letter", "Shopee", true, "Jenis profile tidak dikenali.", "Jenis profile tidak dikenali."},
      {"type of no marketplace", "lazada", true, "Jenis profile tidak dikenali.", "Jenis profile tidak dikenali."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shopee.server().clear_records();
    const Json row = env.add_profile(stale_fields(c.type));
    if (c.session_file) env.write_session(row["Id"], testing::shopee_session());
    std::optional<Json> hooked;

    const auto result = refresh_porfile_status(testing::typed(row), nullptr, testing::json_hook([&](const Json& updated) { hooked = updated; }));

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, c.message);
    expect_default_state(testing::json_of(result.profile));
    EXPECT_TRUE(is_time_stamp_text(testing::json_of(result.profile)["LastCheck"]));
    EXPECT_EQ(keys_of(testing::json_of(result.profile)), COLUMNS);
    EXPECT_TRUE(hooked) << "the hook sees failed refreshes too";
    EXPECT_TRUE(shopee.server().requests().empty()) << "no request is made";

    StackProfileUpdate::push_update();
    const Json stored = env.row(row["Id"]);
    expect_default_state(stored);
    EXPECT_NE(stored["LastCheck"], 20200101000000);
    EXPECT_EQ(stored["Name"], "Toko Lama");

    bool warned = false;
    for (const auto& r : env.log())
      warned |= r.logger == REFRESH_LOGGER && r.level == "WARNING" && r.message.starts_with(c.warning_start);
    EXPECT_TRUE(warned);
  }
}

TEST_F(RefreshTest, AlertsWhenACounterRoseComparedAsNumbers) {
  // The fake reads NotifOrderPending 4, NotifChat 7 and (Shopee has none) NotifComment 0.
  struct Case {
    std::string name;
    Json stored;  // the three counters before
    bool alert;
  };
  const std::vector<Case> cases = {
      {"chat rose", {{"NotifOrderPending", 4}, {"NotifChat", 2}, {"NotifComment", 0}}, true},
      {"all equal", {{"NotifOrderPending", 4}, {"NotifChat", 7}, {"NotifComment", 0}}, false},
      {"all lower now", {{"NotifOrderPending", 9}, {"NotifChat", 8}, {"NotifComment", 1}}, false},
      {"from -2 to 0", {{"NotifOrderPending", 4}, {"NotifChat", 7}, {"NotifComment", -2}}, true},
      {"from -1 to 4", {{"NotifOrderPending", -1}, {"NotifChat", 7}, {"NotifComment", 0}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json fields = stale_fields("shopee");
    for (const auto& [key, value] : c.stored.items()) fields[key] = value;
    const Json row = env.add_profile(fields);
    env.write_session(row["Id"], testing::shopee_session());
    const auto before = alerts();
    const auto result = refresh_porfile_status(testing::typed(row));
    EXPECT_TRUE(result.success) << "a failing alert changes nothing else";
    EXPECT_EQ(alerts() - before, c.alert ? 1U : 0U);
  }
}

TEST_F(RefreshTest, FailedRefreshReplacingMinusOneWithZeroAlerts) {
  Json fields = stale_fields("shopee");
  fields["NotifOrderPending"] = 0;
  fields["NotifChat"] = -1;
  fields["NotifComment"] = 0;
  const Json row = env.add_profile(fields);  // no session file: the default 0 takes the -1's place
  refresh_porfile_status(testing::typed(row));
  EXPECT_EQ(alerts(), 1U);
}

TEST_F(RefreshTest, SoundSettingIsReadAtEveryAlert) {
  Json fields = stale_fields("shopee");
  fields["NotifChat"] = 0;
  const Json row = env.add_profile(fields);
  env.write_session(row["Id"], testing::shopee_session());

  database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, false);
  EXPECT_TRUE(refresh_porfile_status(testing::typed(row)).success);
  EXPECT_EQ(alerts(), 0U) << "switched off: nothing is started, so nothing can fail";

  database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, true);
  const auto played = env.install_player();
  EXPECT_TRUE(refresh_porfile_status(testing::typed(row)).success);
  EXPECT_EQ(alerts(), 0U);
  const std::string expected = (env.work() / "data" / "notification.wav").string() + "\n";
  EXPECT_TRUE(testing::eventually([&] { return std::filesystem::exists(played) && testing::read_file(played) == expected; }))
      << "the player was started on data/notification.wav under the working folder";
}

TEST_F(RefreshTest, AlertLabelsAndText) {
  struct Case {
    Json stored;
    Json checked;
    std::vector<std::string_view> labels;
  };
  const std::vector<Case> cases = {
      {{{"NotifOrderPending", 0}, {"NotifChat", 2}, {"NotifComment", 0}},
       {{"NotifOrderPending", 0}, {"NotifChat", 5}, {"NotifComment", 0}},
       {"Chat Baru"}},
      {{{"NotifOrderPending", 1}, {"NotifChat", 0}, {"NotifComment", 0}},
       {{"NotifOrderPending", 3}, {"NotifChat", 0}, {"NotifComment", 2}},
       {"Pesanan Baru", "Diskusi Baru"}},
      {{{"NotifOrderPending", -2}, {"NotifChat", -1}, {"NotifComment", -2}},
       {{"NotifOrderPending", 0}, {"NotifChat", 0}, {"NotifComment", -1}},
       {"Pesanan Baru", "Chat Baru", "Diskusi Baru"}},
      {{{"NotifOrderPending", 5}, {"NotifChat", 5}, {"NotifComment", 5}},
       {{"NotifOrderPending", 5}, {"NotifChat", 4}, {"NotifComment", -2}},
       {}},
      {{{"NotifOrderPending", "3"}, {"NotifChat", 1.5}, {"NotifComment", 0}},
       {{"NotifOrderPending", 4}, {"NotifChat", 2}, {"NotifComment", 0}},
       {"Pesanan Baru", "Chat Baru"}},
  };
  for (const auto& c : cases) EXPECT_EQ(risen_counter_labels(c.stored, c.checked), c.labels) << c.checked.dump();

  EXPECT_EQ(alert_text("Toko A", {"Chat Baru"}), "Notifikasi Profile Toko A: Chat Baru");
  EXPECT_EQ(alert_text("Toko B", {"Pesanan Baru", "Diskusi Baru"}), "Notifikasi Profile Toko B: Pesanan Baru, Diskusi Baru");
}

TEST_F(RefreshTest, FailingHookEndsTheRefreshAfterTheUpdateWasQueued) {
  const Json row = env.add_profile(stale_fields("shopee"));
  EXPECT_THROW(refresh_porfile_status(testing::typed(row), nullptr, testing::json_hook([](const Json&) { throw std::runtime_error("hook down"); })),
               std::runtime_error);
  EXPECT_EQ(StackProfileUpdate::pending(), 1U);
}

// Tokopedia sessions name their account; a session of another account is dropped.
class SessionOwnershipTest : public RefreshTest {
 protected:
  Json tokopedia_profile(const std::string& username) {
    Json fields = stale_fields("tokopedia");
    fields["Username"] = username;
    fields["NotifChat"] = 0;  // the foreign account's 2 unread chats count as risen
    const Json row = env.add_profile(fields);
    env.write_session(row["Id"], {testing::session_cookie("_SID_Tokopedia_", "sid")});
    return row;
  }
};

TEST_F(SessionOwnershipTest, SessionKeptOrDroppedByTheAccountItBelongsTo) {
  struct Case {
    std::string username;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"sinar.jaya@example.co.id", true},
      {"Sinar.Jaya@EXAMPLE.co.id", true},  // letter case aside
      {"081234567890", true},
      {"+62 812-3456-7890", true},  // the same number in its international form
      {"someone.else@example.co.id", false},
      {"08123456789", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.username);
    const Json row = tokopedia_profile(c.username);
    const auto before = alerts();
    const auto result = refresh_porfile_status(testing::typed(row));

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, "");
    EXPECT_FALSE(testing::json_of(result.profile).contains("LoginKey"));
    EXPECT_EQ(keys_of(testing::json_of(result.profile)), COLUMNS);
    EXPECT_EQ(alerts() - before, 1U) << "decided on the check's own values, before the reset";
    EXPECT_EQ(std::filesystem::exists(env.session_file(row["Id"])), c.kept);
    if (c.kept) {
      EXPECT_EQ(testing::json_of(result.profile)["Loggenin"], 1);
      EXPECT_EQ(testing::json_of(result.profile)["StoreName"], TokopediaGqlFake::SHOP_NAME);
      EXPECT_EQ(testing::json_of(result.profile)["Saldo"], TokopediaGqlFake::BALANCE);
    } else {
      expect_default_state(testing::json_of(result.profile));
    }
    EXPECT_TRUE(is_time_stamp_text(testing::json_of(result.profile)["LastCheck"]));
    StackProfileUpdate::push_update();
    EXPECT_EQ(env.row(row["Id"])["Loggenin"], c.kept ? 1 : 0);
  }
}

TEST_F(SessionOwnershipTest, ResultWithoutLoginKeyNeverDeletesTheSession) {
  tokopedia.answer(TokopediaGqlFake::USER_PROFILE, FakeReply::closed());
  const Json row = tokopedia_profile("someone.else@example.co.id");
  const auto result = refresh_porfile_status(testing::typed(row));
  EXPECT_TRUE(result.success);
  EXPECT_EQ(testing::json_of(result.profile)["Saldo"], -2);
  EXPECT_EQ(testing::json_of(result.profile)["Loggenin"], 1);
  EXPECT_TRUE(std::filesystem::exists(env.session_file(row["Id"])));
}

TEST_F(SessionOwnershipTest, SessionThatCannotBeDeletedLeavesTheRefreshAtOnce) {
  const Json row = tokopedia_profile("someone.else@example.co.id");
  const auto file = env.session_file(row["Id"]);
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "inside");  // unreadable, and no file remove() can delete
  bool hooked = false;
  EXPECT_THROW(refresh_porfile_status(testing::typed(row), nullptr, testing::json_hook([&](const Json&) { hooked = true; })), std::exception);
  EXPECT_FALSE(hooked);
  EXPECT_EQ(StackProfileUpdate::pending(), 0U);
}

// Null where a value is taken as it stands: the field reads as unreadable and the row still moves on.
TEST_F(RefreshTest, AnswerOfTheWrongKindStillEndsInAStoredUpdate) {
  shopee.answer(ShopeeSellerFake::SHOP, FakeReply::json(200, {{"data", {{"name", nullptr}}}}));
  shopee.answer(ShopeeSellerFake::CHAT_UNREAD, FakeReply::json(200, {{"total_unread_count", Json::array()}}));
  const Json row = env.add_profile(stale_fields("shopee"));
  env.write_session(row["Id"], testing::shopee_session());
  const auto result = refresh_porfile_status(testing::typed(row));
  EXPECT_TRUE(result.success);
  EXPECT_EQ(testing::json_of(result.profile)["StoreName"], -1);
  EXPECT_EQ(testing::json_of(result.profile)["NotifChat"], -1);
  EXPECT_EQ(StackProfileUpdate::pending(), 1U);
  StackProfileUpdate::push_update();
  const Json stored = env.row(row["Id"]);
  EXPECT_EQ(stored["StoreName"], "-1");
  EXPECT_EQ(stored["NotifChat"], -1);
  EXPECT_EQ(stored["LastCheck"], std::stoll(testing::json_of(result.profile)["LastCheck"].get<std::string>()));
}

// A telephone number is one number however the seller or the marketplace typed it.
TEST(SessionOwnership, TelephoneNumbersComparedByTheirDigits) {
  struct Case {
    std::string account_phone;
    std::string username;
    bool belongs;
  };
  const std::vector<Case> cases = {
      {"081234567890", "081234567890", true},      {"081234567890", "6281234567890", true},
      {"081234567890", "+62 812-3456-7890", true}, {"081234567890", "0812 3456 7890", true},
      {"081234567890", "(+62) 812.3456.7890", true}, {"081234567890", "81234567890", true},
      {"6281234567890", "081234567890", true},     {"+6281234567890", "0812-3456-7890", true},
      {"081234567890", "081234567891", false},     {"081234567890", "+1 812 345 67890", false},
      {"081234567890", "0812345678901", false},    {"081234567890", "62+81234567890", false},
      {"081234567890", "tel 081234567890", false}, {"0812", "62812", false},
      {"none", "none", true},                      {"none", "0", false},
      // Every way a seller writes the same number: trunk 0 kept after the country code, "00" for
      // "+", groups split by spaces, dashes, dots or no-break spaces.
      {"081234567890", "0812-3456-7890", true},        {"081234567890", "+62 812 3456 7890", true},
      {"081234567890", "+62 (0)812.3456.7890", true},  {"081234567890", "+62 0812 3456 7890", true},
      {"081234567890", "0062 812 3456 7890", true},    {"081234567890", "0062 (0) 812-3456-7890", true},
      {"081234567890", "62812 3456 7890", true},       {"081234567890", "812 3456 7890", true},
      {"081234567890", "0812\xC2\xA0" "3456\xC2\xA0" "7890", true},
      {"+62 (0)812-3456-7890", "0062812.3456.7890", true},
      {"6281234567890", "+62 (0)812 3456 7890", true},
      // Different numbers stay different, whatever the form.
      {"081234567890", "+62 (0)812 3456 7891", false}, {"081234567890", "0062 813 3456 7890", false},
      {"081234567890", "001 812 3456 7890", false},    {"+1 812 3456 7890", "0062 812 3456 7890", false},
      {"+1 812 3456 7890", "001 812 3456 7890", true}, {"081234567890", "+62 (0)812 3456 789", false},
      {"081234567890", "++62 812 3456 7890", false},   {"081234567890", "0812 3456 7890 ext", false},
  };
  for (const auto& c : cases) {
    const Json key = Json::array({"budi@example.com", c.account_phone});
    EXPECT_EQ(session_belongs_to(key, c.username), c.belongs) << c.account_phone << " / " << c.username;
  }
}

TEST(SessionOwnership, UserNameAgainstTheAccountsTexts) {
  const Json key = Json::array({"budi@example.com", "0812"});
  struct Case {
    Json login_key;
    std::string username;
    bool belongs;
  };
  const Json phone_key = Json::array({"budi@example.com", "+62 (0)812-3456-7890"});
  const std::vector<Case> cases = {
      {key, "budi@example.com", true},     {key, "BUDI@Example.com", true}, {key, "0812", true},
      // E-mail addresses and user names are compared as texts only, never as numbers.
      {phone_key, "budi@example.com", true}, {phone_key, "budi@example.co", false},
      {phone_key, "budi", false},            {phone_key, "0812-3456-7890", true},
      {Json::array({"", "081234567890"}), "budi.0812", false},
      {Json::array({"081234567890", ""}), "+62 812 3456 7890", true},
      {key, "budi", false},                {key, " 0812", false},           {Json::array({"", ""}), "", true},
      {Json::array(), "budi@example.com", false}, {"budi@example.com", "budi@example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(session_belongs_to(c.login_key, c.username), c.belongs) << c.login_key << " " << c.username;
}

}  // namespace
}  // namespace kiosdeck::monitor
