// The spreadsheet import in two steps over the real server and routes, on a real database file:
// the preview writes nothing and sorts the rows into new, matching and bad ones; the confirm
// imports the good rows, skips or updates the shops already there, and keeps the dashboard totals
// and the list in step.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_services.h"
#include "encryption/cipher.h"
#include "httpserver/application.h"
#include "httpserver/handler.h"
#include "database/proxy_model.h"
#include "helpers/proxy_address.h"
#include "livequeue/live_queue.h"
#include "support/installation.h"
#include "support/server_thread.h"
#include "support/web_client.h"
#include "unit/spreadsheet_files.h"
#include "webhandlers/webapi/dashboard_handler.h"
#include "webhandlers/webapi/profiles_handler.h"
#include "webhandlers/webapi/system_handler.h"

namespace kiosdeck::webhandlers {
namespace {

using nlohmann::json;
using spreadsheet::testing::text_rows_workbook;

constexpr const char* kBoundary = "----kiosdeckImportBoundary";
const std::vector<std::string> kHeader = {"Profile Name", "Profile Type", "Username", "Password"};

struct FormPart {
  std::string name;
  std::string content;
  std::string filename;  // empty: a plain field
};

std::string form_body(const std::vector<FormPart>& parts) {
  std::string body;
  for (const auto& part : parts) {
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
    if (!part.filename.empty()) body += "; filename=\"" + part.filename + "\"\r\nContent-Type: application/octet-stream";
    body += "\r\n\r\n" + part.content + "\r\n";
  }
  return body + "--" + kBoundary + "--\r\n";
}

class ImportReviewTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)livequeue::take_messages(100000); }

  // The command's JSON answer to an upload of `sheet` (and the matching choice, when given).
  json post(const std::string& command, const std::string& sheet, const std::string& matching = "") {
    std::vector<FormPart> parts = {{"file_import", sheet, "profil.xlsx"}};
    if (!matching.empty()) parts.push_back({"matching", matching});
    return post_form(command, form_body(parts));
  }
  json post_form(const std::string& command, const std::string& body) {
    const auto reply = testing::http_request(server.port(), "POST", "/api/system/" + command,
                                             {{"Content-Type", std::string("multipart/form-data; boundary=") + kBoundary}}, body);
    EXPECT_TRUE(reply);
    if (!reply) return nullptr;
    EXPECT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(reply->header("Content-Type"), "application/json");
    return json::parse(reply->body);
  }
  json get(const std::string& target) {
    const auto reply = testing::http_request(server.port(), "GET", target);
    EXPECT_TRUE(reply);
    return reply ? json::parse(reply->body) : json();
  }
  std::string exported() {
    const auto reply = testing::http_request(server.port(), "GET", "/api/system/profiles_export");
    EXPECT_TRUE(reply && reply->body.starts_with("PK"));
    return reply ? reply->body : std::string();
  }
  std::int64_t add(const testing::Json& fields) { return env.add_profile(fields)["Id"].get<std::int64_t>(); }
  static std::vector<int> rows_of(const json& list) {
    std::vector<int> rows;
    for (const auto& item : list) rows.push_back(item["row"].get<int>());
    return rows;
  }
  // Every live message queued since the last call, as {action, data}.
  static std::vector<json> live_messages() {
    std::vector<json> out;
    for (const auto& text : livequeue::take_messages(100000)) out.push_back(json::parse(text));
    return out;
  }

  testing::MonitorEnv env;
  httpserver::Application app{{{"/api/profiles/?([0-9,]*)", std::make_shared<ProfilesHandler>(kiosdeck::testing::test_services())},
                               {"/api/dashboard", std::make_shared<DashboardHandler>()},
                               {"/api/system/([a-zA-Z0-9_-]*)", std::make_shared<SystemHandler>(kiosdeck::testing::test_services()), httpserver::UPLOAD_BODY_LIMIT}}};
  testing::ServerThread server{app};
};

TEST_F(ImportReviewTest, AnExportedSheetImportedAgainAddsNoShopHoweverOften) {
  add({{"Name", "Toko Satu"}, {"Type", "shopee"}, {"Username", "Satu@Mail.com"}, {"Password", encryption::encrypt("a")}});
  add({{"Name", "Toko Dua"}, {"Type", "bukalapak"}, {"Username", "81234"}, {"Loggenin", 1}});
  // Saved by an earlier version with the marketplace as the seller typed it.
  add({{"Name", "Toko Tiga"}, {"Type", "Tokopedia"}, {"Username", "tiga"}});
  const std::string sheet = exported();

  const json preview = post("profiles_import_preview", sheet);
  EXPECT_EQ(preview["success"], true);
  EXPECT_EQ(preview["message"], "0 profil baru, 3 sudah ada, 0 baris bermasalah.");
  EXPECT_TRUE(preview["data"]["new"].empty());
  EXPECT_EQ(rows_of(preview["data"]["matching"]), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(preview["data"]["matching"][2]["Id"], 3);
  EXPECT_EQ(preview["data"]["matching"][2]["StoredName"], "Toko Tiga");

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const json done = post("profiles_import_confirm", sheet);
    EXPECT_EQ(done["message"], "0 profile telah berhasil di import. 3 profil yang sudah ada dilewati.");
    EXPECT_EQ(done["data"], json::parse(R"({"inserted": 0, "updated": 0, "skipped": 3, "errors": []})"));
  }
  EXPECT_EQ(get("/api/profiles").size(), 3u);
  EXPECT_TRUE(live_messages().empty());

  // A user name typed with other capitals and blanks around it is the same shop.
  const json again = post("profiles_import_preview", text_rows_workbook({kHeader, {"x", " SHOPEE ", " satu@mail.COM ", ""}, {"y", "shopee", "satu2@mail.com", ""}}));
  EXPECT_EQ(rows_of(again["data"]["matching"]), (std::vector<int>{2}));
  EXPECT_EQ(rows_of(again["data"]["new"]), (std::vector<int>{3}));

  // A telephone number typed as a number cell is the user name stored as text.
  const std::string numbers = spreadsheet::testing::xlsxwriter_workbook([](lxw_workbook* workbook) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    worksheet_write_string(sheet, 1, 0, "Dua", nullptr);
    worksheet_write_string(sheet, 1, 1, "Bukalapak", nullptr);
    worksheet_write_number(sheet, 1, 2, 81234, nullptr);
  });
  EXPECT_EQ(post("profiles_import_preview", numbers)["data"]["matching"][0]["Id"], 2);
}

TEST_F(ImportReviewTest, BadRowsAreToldByRowNumberAndTheGoodRowsImport) {
  const std::string sheet = text_rows_workbook({
      kHeader,
      {"Toko A", "shopee", "a@mail.com", "rahasia"},
      {"Toko B", "Shopee", "b@mail.com", "sandi"},           // a capital letter
      {"Toko C", "bukalapak", "c@mail.com", "harga\xE2\x82\xAC"},  // "€" in the password
      {"Toko D", "tokopedia", "", "x"},                      // no user name
      {},                                                      // an empty row: nothing to say
      {"Toko E", "lazada", "e@mail.com", ""},                  // no such marketplace
      {"Toko F", "", "", ""},                                  // neither marketplace nor user name
      {"Toko A lagi", "SHOPEE", "A@mail.com", ""},             // the shop of row 2 once more
      {"Toko G", " tokopedia ", " g@mail.com ", ""},
  });

  const json preview = post("profiles_import_preview", sheet);
  EXPECT_EQ(preview["message"], "3 profil baru, 0 sudah ada, 5 baris bermasalah.");
  EXPECT_EQ(rows_of(preview["data"]["new"]), (std::vector<int>{2, 3, 10}));
  EXPECT_EQ(preview["data"]["new"][1]["Type"], "shopee");
  EXPECT_EQ(preview["data"]["new"][2]["Username"], "g@mail.com");
  const json& errors = preview["data"]["errors"];
  EXPECT_EQ(rows_of(errors), (std::vector<int>{4, 5, 7, 8, 9}));
  const std::pair<int, const char*> reasons[] = {
      {0, "Password"}, {1, "Username kosong"}, {2, "Marketplace tidak dikenal"}, {3, "Marketplace kosong"}, {4, "baris 2"}};
  for (const auto& [index, words] : reasons)
    EXPECT_NE(errors[index]["reason"].get<std::string>().find(words), std::string::npos) << errors[index];
  EXPECT_EQ(errors[0]["reason"].get<std::string>().find("harga"), std::string::npos) << "a reason never quotes a password";
  EXPECT_TRUE(get("/api/profiles").empty()) << "a preview writes nothing";

  const json done = post("profiles_import_confirm", sheet);
  EXPECT_EQ(done["success"], true);
  EXPECT_EQ(done["message"], "3 profile telah berhasil di import. 5 baris bermasalah tidak diimpor.");
  EXPECT_EQ(done["data"]["errors"], errors);

  const json list = get("/api/profiles");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1]["Type"], "shopee");
  EXPECT_EQ(encryption::decrypt(list[1]["Password"].get<std::string>()), "sandi");
  EXPECT_EQ(list[2]["Password"], "");
  const json totals = get("/api/dashboard");
  EXPECT_EQ(totals["total_profiles"], list.size());
  EXPECT_EQ(totals["total_profiles_shopee"], 2);

  // Every open page hears of each new profile as stored.
  const auto messages = live_messages();
  ASSERT_EQ(messages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(messages[i]["action"], "INSERTED_PROFILE");
    EXPECT_EQ(messages[i]["data"], list[i]);
  }
}

TEST_F(ImportReviewTest, UpdatingAMatchingShopKeepsItsKeySessionAndStatus) {
  const std::string old_password = encryption::encrypt("lama");
  const auto id = add({{"Name", "Lama"}, {"Type", "Shopee"}, {"Username", "toko@mail.com"}, {"Password", old_password},
                       {"Loggenin", 1}, {"StoreName", "Toko Kita"}, {"Saldo", 1500}, {"NotifChat", 2}, {"LastCheck", "20260101101010"}});
  const auto untouched = add({{"Name", "Kosong"}, {"Type", "tokopedia"}, {"Username", "kosong"}, {"Password", old_password}});
  const auto session = configs::constants().profile_cookie_file(std::to_string(id));
  testing::write_file(session, "session bytes");

  const std::string sheet = text_rows_workbook({kHeader, {"Baru", "shopee", "TOKO@mail.com", "baru"}, {"", "tokopedia", "kosong", ""}, {"Lain", "bukalapak", "lain", ""}});
  const json skipped = post("profiles_import_confirm", sheet, "skip");
  EXPECT_EQ(skipped["message"], "1 profile telah berhasil di import. 2 profil yang sudah ada dilewati.");
  EXPECT_EQ(env.row(id)["Name"], "Lama");
  (void)live_messages();

  const json updated = post("profiles_import_confirm", sheet, "update");
  // The shop of row 4 came with the first round: all three rows name a stored profile now.
  EXPECT_EQ(updated["message"], "0 profile telah berhasil di import. 3 profil yang sudah ada diperbarui.");
  EXPECT_EQ(get("/api/profiles").size(), 3u);

  const testing::Json row = env.row(id);
  EXPECT_EQ(row["Name"], "Baru");
  EXPECT_EQ(row["Type"], "shopee");
  EXPECT_EQ(row["Username"], "toko@mail.com") << "the stored user name stays";
  EXPECT_EQ(encryption::decrypt(row["Password"].get<std::string>()), "baru");
  EXPECT_EQ(row["Loggenin"], 1);
  EXPECT_EQ(row["StoreName"], "Toko Kita");
  EXPECT_EQ(row["Saldo"], 1500);
  EXPECT_EQ(row["NotifChat"], 2);
  EXPECT_EQ(row["LastCheck"], 20260101101010);
  EXPECT_EQ(testing::read_file(session), "session bytes");
  // Empty cells take nothing away.
  const testing::Json other = env.row(untouched);
  EXPECT_EQ(other["Name"], "Kosong");
  EXPECT_EQ(other["Password"], old_password);

  const auto messages = live_messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0]["action"], "UPDATED_PROFILE");
  EXPECT_EQ(messages[0]["data"], json::parse(json(row).dump()));
}

TEST_F(ImportReviewTest, TheProxyColumnIsCheckedRowByRowAndStoredWithTheShop) {
  const auto id = add({{"Name", "Ada"}, {"Type", "shopee"}, {"Username", "ada"}});
  const std::string sheet = text_rows_workbook({
      {"Profile Name", "Profile Type", "Username", "Password", "Proxy"},
      {"Baru", "shopee", "baru", "", "http://user:rahasia@127.0.0.1:3128"},
      {"Ada", "shopee", "ada", "", "socks5h://127.0.0.1:1080"},
      {"Rusak", "shopee", "rusak", "", "ftp://user:rahasia@h:21"},
      {"Tanpa port", "bukalapak", "tp", "", "http://h"},
  });

  const json preview = post("profiles_import_preview", sheet);
  EXPECT_EQ(rows_of(preview["data"]["new"]), (std::vector<int>{2}));
  EXPECT_EQ(rows_of(preview["data"]["matching"]), (std::vector<int>{3}));
  EXPECT_EQ(rows_of(preview["data"]["errors"]), (std::vector<int>{4, 5}));
  for (const auto& error : preview["data"]["errors"])
    EXPECT_TRUE(error["reason"].get<std::string>().starts_with("Proxy: ")) << error;
  EXPECT_EQ(preview.dump().find("rahasia"), std::string::npos) << "no proxy password in an answer";

  const json done = post("profiles_import_confirm", sheet, "update");
  EXPECT_EQ(done["success"], true);
  const auto fresh = get("/api/profiles")[1]["Id"].get<std::int64_t>();
  EXPECT_EQ(helpers::proxy_server_url(database::ProxyModel::find(fresh).value()), "http://127.0.0.1:3128");
  EXPECT_EQ(database::ProxyModel::find(fresh)->password, "rahasia");
  EXPECT_EQ(helpers::proxy_server_url(database::ProxyModel::find(id).value()), "socks5h://127.0.0.1:1080");

  // Pages hear of both proxies, masked.
  std::vector<json> proxies;
  for (const auto& message : live_messages())
    if (message["action"] == "UPDATED_PROXY") proxies.push_back(message["data"]);
  ASSERT_EQ(proxies.size(), 2u);
  EXPECT_EQ(proxies[0], json::parse(R"({"Id": )" + std::to_string(fresh) + R"(, "proxy": "http://user:***@127.0.0.1:3128"})"));
  EXPECT_EQ(proxies[1]["Id"], id);
}

TEST_F(ImportReviewTest, BothStepsRefuseUploadsTheDirectImportRefuses) {
  const std::string sheet = text_rows_workbook({kHeader, {"a", "shopee", "u", ""}});
  struct Case {
    const char* name;
    std::string body;
    const char* message;
  };
  const Case refusals[] = {
      {"no file", form_body({{"note", "x"}}), "Input file required."},
      {"the file under another field", form_body({{"file", sheet, "p.xlsx"}}), "Input file required."},
      {"a file that is no workbook", form_body({{"file_import", "Profile Name;Profile Type", "p.xlsx"}}), "Gagal memproses file yang diupload"},
  };
  for (const char* command : {"profiles_import_preview", "profiles_import_confirm"}) {
    for (const auto& refusal : refusals) {
      SCOPED_TRACE(std::string(command) + ": " + refusal.name);
      EXPECT_EQ(post_form(command, refusal.body), json({{"success", false}, {"message", refusal.message}}));
    }
  }
  EXPECT_TRUE(get("/api/profiles").empty());
}

}  // namespace
}  // namespace kiosdeck::webhandlers
