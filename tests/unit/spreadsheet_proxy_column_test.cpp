// The optional proxy column of the profile sheet on a real database file: written by the export,
// read back by the import, and ignored in sheets that do not name it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/profile_model.h"
#include "database/proxy_model.h"
#include "encryption/cipher.h"
#include "spreadsheet/profile_export.h"
#include "spreadsheet/profile_import.h"
#include "spreadsheet/proxy_column.h"
#include "spreadsheet/sheet_reader.h"
#include "unit/database_fixture.h"
#include "unit/spreadsheet_files.h"

namespace kiosdeck::spreadsheet {
namespace {

using database::ProfileModel;
using database::ProxyModel;
using namespace testing;

helpers::ProxyAddress address(const std::string& text) { return helpers::parse_proxy_address(text).address.value(); }

const std::vector<std::string> HEADER = {"Profile Name", "Profile Type", "Username", "Password", "Proxy"};

class ProxyColumnTest : public database::testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ProfileModel::install();  // 1, 2, 3
  }
  // The proxies of the profiles after the three defaults, in key order ("" for none).
  static std::vector<std::string> imported_proxies() {
    std::vector<std::string> out;
    const auto proxies = ProxyModel::all();
    for (const auto& profile : ProfileModel::all()) {
      const auto id = profile.Id;
      if (id <= 3) continue;
      const auto found = proxies.find(id);
      out.push_back(found == proxies.end() ? "" : helpers::proxy_url_with_credentials(found->second));
    }
    return out;
  }
};

TEST_F(ProxyColumnTest, TheExportWritesTheProxyWithoutItsPasswordInClearAndImportsBackWhole) {
  ASSERT_TRUE(ProxyModel::set(1, address("socks5h://seller:rahasia@proxy.example:1080")));
  ASSERT_TRUE(ProxyModel::set(2, address("http://10.1.2.3:3128")));
  const std::string workbook = export_profiles_workbook();

  const SheetRows sheet = read_active_sheet(workbook, 5);
  ASSERT_EQ(sheet.rows.size(), 4u);
  for (std::size_t c = 0; c < HEADER.size(); ++c) EXPECT_EQ(sheet.rows[0].cells[c].text, HEADER[c]);
  const std::string first = sheet.rows[1].cells[4].text;
  EXPECT_EQ(first.find("rahasia"), std::string::npos);
  EXPECT_EQ(encryption::decrypt(first), "socks5h://seller:rahasia@proxy.example:1080");
  EXPECT_EQ(sheet.rows[2].cells[4].text, "http://10.1.2.3:3128");
  EXPECT_EQ(sheet.rows[3].cells[4].text, "");

  EXPECT_EQ(import_profiles(workbook), 3u);
  EXPECT_EQ(imported_proxies(),
            (std::vector<std::string>{"socks5h://seller:rahasia@proxy.example:1080", "http://10.1.2.3:3128", ""}));
}

TEST_F(ProxyColumnTest, APlainProxyIsStoredEncipheredOnlyUnderTheProxyHeader) {
  EXPECT_EQ(import_profiles(text_rows_workbook({
                HEADER,
                {"A", "shopee", "a", "", " HTTP://u:p@H:8080 "},
                {"B", "bukalapak", "b", "", ""},
                {"", "", "", "", "socks5://h:1080"},
            })),
            3u);
  EXPECT_EQ(imported_proxies(), (std::vector<std::string>{"http://u:p@h:8080", "", "socks5://h:1080"}));

  // Without the header, column E is ignored as it always was.
  EXPECT_EQ(import_profiles(text_rows_workbook({
                {"Profile Name", "Profile Type", "Username", "Password", "Catatan"},
                {"C", "shopee", "c", "", "http://h:1"},
                {"", "", "", "", "http://h:2"},
            })),
            2u);
  const auto proxies = imported_proxies();
  EXPECT_EQ(std::vector<std::string>(proxies.end() - 2, proxies.end()), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(ProfileModel::all().back().Name, "");
}

TEST_F(ProxyColumnTest, AMalformedProxyNamesItsRowAndImportsNothing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ftp://h:21", "Proxy di baris 3: Skema proxy tidak dikenal"},
      {"http://h", "Proxy di baris 3: Port proxy belum diisi"},
      {"http://u:***@h:80", "Proxy di baris 3: kata sandi tertulis ***"},
  };
  for (const auto& [text, message] : cases) {
    const auto before = ProfileModel::all().size();
    try {
      import_profiles(text_rows_workbook({HEADER, {"A", "shopee", "a", "", "http://h:1"}, {"B", "shopee", "b", "", text}}));
      ADD_FAILURE() << text << " was imported";
    } catch (const ProxyColumnError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(message)) << e.what();
    }
    EXPECT_EQ(ProfileModel::all().size(), before) << text;
  }
  EXPECT_TRUE(ProxyModel::all().empty());
}

}  // namespace
}  // namespace kiosdeck::spreadsheet
