// The three spreadsheet commands as the system handler calls them: the downloads' headers and
// bodies, and the import's JSON answers, log line and refusals.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include <string>
#include <vector>

#include "database/profile_model.h"
#include "encryption/cipher.h"
#include "httpserver/handler.h"
#include "prettylog/level.h"
#include "prettylog/setup.h"
#include "spreadsheet/sheet_reader.h"
#include "unit/database_fixture.h"
#include "unit/spreadsheet_files.h"
#include "webhandlers/webapi/profiles_spreadsheet.h"

namespace kiosdeck::webhandlers {
namespace {

// The commands on the profile service the program builds.
const services::ProfileService& profile_service() {
  // Built once, on first use, and shared by every test in this file.
  static const services::ProfileService service{std::make_shared<services::ProxyService>(),
                                                std::make_shared<const monitor::ProfileRefresher>()};
  return service;
}
httpserver::Response profiles_export(const httpserver::Request& r) { return webhandlers::profiles_export(profile_service(), r); }
httpserver::Response profiles_import_sample(const httpserver::Request& r) {
  return webhandlers::profiles_import_sample(profile_service(), r);
}
httpserver::Response profiles_import(const httpserver::Request& r) { return webhandlers::profiles_import(profile_service(), r); }

using database::ProfileModel;
using httpserver::Request;
using httpserver::Response;
using spreadsheet::testing::text_rows_workbook;
using spreadsheet::testing::zip_archive;
using spreadsheet::testing::workbook_parts;

// Boundary written into each body and into the default content type. A test that names another
// boundary gets a body the parser cannot split.
constexpr const char* kBoundary = "----kiosdeckFormBoundary7MA4YWxk";

struct Part {
  std::string name;
  std::string filename;  // none: a plain field
  std::string content;
  // With `is_file` false the part is a plain field: no filename and no content type.
  bool is_file = true;
};

// The multipart body is built by hand. Each part gets a boundary line, a disposition with an
// optional filename and content type, a blank line, then the content. A closing boundary ending in
// "--" follows the last part.
Request upload(const std::vector<Part>& parts, std::string content_type = std::string("multipart/form-data; boundary=") + kBoundary) {
  Request request;
  request.method = "POST";
  request.target = request.path = "/api/system/profiles_import";
  request.headers.set("Content-Type", content_type);
  for (const auto& part : parts) {
    request.body += std::string("--") + kBoundary + "\r\n";
    request.body += "Content-Disposition: form-data; name=\"" + part.name + "\"";
    if (part.is_file) request.body += "; filename=\"" + part.filename + "\"\r\nContent-Type: " + std::string(XLSX_CONTENT_TYPE);
    request.body += "\r\n\r\n" + part.content + "\r\n";
  }
  request.body += std::string("--") + kBoundary + "--\r\n";
  return request;
}

Request file_upload(const std::string& bytes) { return upload({{"file_import", "profiles.xlsx", bytes}}); }

// The tests rely on the fixture's database holding three profiles. So the export has a header row
// and three data rows, and imported rows start at key 4.
class SpreadsheetCommandsTest : public database::testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ProfileModel::install();
  }
  static std::size_t profile_count() { return ProfileModel::all().size(); }
};

TEST_F(SpreadsheetCommandsTest, TheExportIsADownloadNamedAfterTheLocalTime) {
  const Response response = profiles_export(Request{});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.get("Content-Type"), XLSX_CONTENT_TYPE);
  const std::string disposition(response.headers.get("Content-Disposition").value_or(""));
  // The file name is the local time, for example "Export-2024-01-31 09-05-07.xlsx".
  EXPECT_TRUE(RE2::FullMatch(disposition, R"(attachment; filename=Export-\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.xlsx)")) << disposition;
  const auto sheet = spreadsheet::read_active_sheet(response.body, 4);
  // Four rows are the header plus three profiles. Index 3 is the third profile.
  EXPECT_EQ(sheet.last_row, 4u);
  EXPECT_EQ(sheet.rows[3].cells[0].text, "Profile #3");
}

TEST_F(SpreadsheetCommandsTest, TheSampleIsADownloadWithItsFixedName) {
  const Response response = profiles_import_sample(Request{});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.get("Content-Type"), XLSX_CONTENT_TYPE);
  EXPECT_EQ(response.headers.get("Content-Disposition"), "attachment; filename=Import Profiles Sample.xlsx");
  const auto sheet = spreadsheet::read_active_sheet(response.body, 4);
  ASSERT_EQ(sheet.rows.size(), 4u);
  // The sample's first data row holds placeholder texts in the username and raw password columns.
  EXPECT_EQ(sheet.rows[1].cells[2].text, "username_atau_email");
  EXPECT_EQ(sheet.rows[1].cells[3].text, "raw_password_text");
}

TEST_F(SpreadsheetCommandsTest, ImportingTheSampleAnswersTheCount) {
  const Response sample = profiles_import_sample(Request{});
  // The sample's three data rows import as three profiles, 3 plus 3 giving 6. Profile 4's password
  // deciphers to the sample's raw password text, so the import enciphers that column.
  const Response response = profiles_import(file_upload(sample.body));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.get("Content-Type"), "application/json");
  EXPECT_EQ(response.body, R"({"success": true, "message": "3 profile telah berhasil di import."})");
  ASSERT_EQ(profile_count(), 6u);
  EXPECT_EQ(encryption::decrypt(ProfileModel::find(4).value().Password), "raw_password_text");
}

TEST_F(SpreadsheetCommandsTest, RequestsWithoutAnUploadedFileAskForOne) {
  const std::string sheet = text_rows_workbook({{"h"}, {"a"}});
  Request no_content_type = file_upload(sheet);
  no_content_type.headers.erase("Content-Type");
  Request json;
  json.method = "POST";
  json.headers.set("Content-Type", "application/json");
  json.body = R"({"file_import": "x"})";

  // Every request without a usable file part gets the same answer with status 200. The last case
  // names a boundary the body does not use.
  const std::pair<const char*, Request> requests[] = {
      {"a GET without a body", Request{}},
      {"a JSON body", json},
      {"a multipart body without its content type", no_content_type},
      {"the file under another field name", upload({{"file", "profiles.xlsx", sheet}})},
      {"a plain field of the right name", upload({{"file_import", "", sheet, false}})},
      {"a file input left empty", upload({{"file_import", "", ""}})},
      {"a broken multipart body", upload({{"file_import", "p.xlsx", sheet}}, "multipart/form-data; boundary=other")},
  };
  for (const auto& [name, request] : requests) {
    SCOPED_TRACE(name);
    const Response response = profiles_import(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"success": false, "message": "Input file required."})");
  }
  // None of these requests stored a profile.
  EXPECT_EQ(profile_count(), 3u);
}

TEST_F(SpreadsheetCommandsTest, TheFirstFileOfTheFieldIsImported) {
  // Only the first `file_import` part is read, and the plain field before it is skipped. Its one
  // data row becomes profile 4, and the second file's two rows are not imported.
  const Request request = upload({{"note", "", "hello", false},
                                  {"file_import", "first.xlsx", text_rows_workbook({{"h"}, {"first"}})},
                                  {"file_import", "second.xlsx", text_rows_workbook({{"h"}, {"second"}, {"more"}})}});
  EXPECT_EQ(profiles_import(request).body, R"({"success": true, "message": "1 profile telah berhasil di import."})");
  EXPECT_EQ(ProfileModel::find(4).value().Name, "first");
  EXPECT_FALSE(ProfileModel::find(5).has_value());
}

TEST_F(SpreadsheetCommandsTest, AnUnreadableUploadIsLoggedAndAnswered) {
  const auto log_file = folder_.path() / "kiosdeck.log";
  // The log file lives in the fixture's folder, so the import's error lines can be read back after
  // the calls.
  ASSERT_TRUE(prettylog::setup_logging(log_file, prettylog::Level::INFO, false));
  const std::pair<const char*, std::string> uploads[] = {
      {"not a zip archive", "Profile Name;Profile Type"},
      {"a zip bomb", zip_archive(workbook_parts("<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><!--" + std::string(65u << 20, ' ') + "-->"))},
      {"no workbook inside", zip_archive({{"a.txt", "x"}})},
  };
  for (const auto& [name, bytes] : uploads) {
    SCOPED_TRACE(name);
    const Response response = profiles_import(file_upload(bytes));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"success": false, "message": "Gagal memproses file yang diupload"})");
  }
  Request oversized = file_upload("x");
  // Appending the limit's worth of spaces to an already non-empty body puts it over
  // `UPLOAD_BODY_LIMIT`.
  oversized.body.append(httpserver::UPLOAD_BODY_LIMIT, ' ');
  EXPECT_EQ(profiles_import(oversized).body, R"({"success": false, "message": "Gagal memproses file yang diupload"})");
  // Logging is shut down before the file is read, so the lines below are read from a closed log.
  prettylog::shutdown_logging();

  const std::string log = spreadsheet::testing::read_file(log_file);
  // Each failure logs its own reason, while the answer carries only the generic message.
  EXPECT_NE(log.find("Profiles Import Error: not a zip archive"), std::string::npos) << log;
  EXPECT_NE(log.find("Profiles Import Error: the archive unpacks to more than"), std::string::npos) << log;
  EXPECT_NE(log.find("Profiles Import Error: the archive holds no workbook"), std::string::npos) << log;
  EXPECT_NE(log.find("Profiles Import Error: the upload is larger than"), std::string::npos) << log;
  EXPECT_EQ(profile_count(), 3u);
}

TEST_F(SpreadsheetCommandsTest, APasswordThatCannotBeEncipheredLeavesOutItsRowAlone) {
  // Sheet rows count from the header as row 1. Row 2 is stored. The passwords of rows 3 and 4
  // cannot be enciphered, so those rows alone are left out and each is reported with its row and
  // reason.
  const std::string sheet = text_rows_workbook(
      {{"h"}, {"a", "Shopee", "u", "fine"}, {"b", "shopee", "u", "\xF0\x9F\x98\x80"}, {"c", "tokopedia", "w", "x\xE2\x82\xAC"}});
  const Response response = profiles_import(file_upload(sheet));
  EXPECT_EQ(response.status, 200);
  const auto answer = nlohmann::json::parse(response.body);
  EXPECT_EQ(answer["success"], true);
  EXPECT_EQ(answer["message"], "1 profile telah berhasil di import.");
  ASSERT_EQ(answer["data"]["errors"].size(), 2u);
  EXPECT_EQ(answer["data"]["errors"][0]["row"], 3);
  EXPECT_EQ(answer["data"]["errors"][1]["row"], 4);
  EXPECT_NE(answer["data"]["errors"][1]["reason"].get<std::string>().find("Password"), std::string::npos);
  ASSERT_EQ(profile_count(), 4u);
  const auto stored = ProfileModel::find(4).value();
  EXPECT_EQ(stored.Name, "a");
  EXPECT_EQ(stored.Type, "shopee") << "a marketplace typed with a capital is stored as the totals count it";
  EXPECT_EQ(encryption::decrypt(stored.Password), "fine");
}

}  // namespace
}  // namespace kiosdeck::webhandlers
