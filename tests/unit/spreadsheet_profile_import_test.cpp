// The profile sheet end to end on a real database file: export, sample and import, with the
// passwords' cipher texts, the rows' texts, and the all-or-nothing import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/error.h"
#include "database/profile_model.h"
#include "encryption/cipher.h"
#include "spreadsheet/password_cipher.h"
#include "spreadsheet/profile_export.h"
#include "spreadsheet/profile_import.h"
#include "spreadsheet/sheet_error.h"
#include "spreadsheet/sheet_reader.h"
#include "support/typed_profile.h"
#include "unit/database_fixture.h"
#include "unit/spreadsheet_files.h"

namespace kiosdeck::spreadsheet {
namespace {

using database::ProfileModel;
using Json = nlohmann::ordered_json;
using namespace testing;
using kiosdeck::testing::stored_profiles;

// Each test runs on the base fixture's database file, with the profile model installed after the
// base set-up; the three default profiles present afterwards are the ones imported() skips.
class ProfileSheetTest : public database::testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ProfileModel::install();
  }

  // The profiles after the three defaults, in key order.
  static std::vector<Json> imported() {
    // stored_profiles() lists rows in key order, so dropping the first three leaves only rows the
    // test added; the defaults must be present for the erase to stay in range.
    auto rows = stored_profiles();
    rows.erase(rows.begin(), rows.begin() + 3);
    return rows;
  }
};

// Lays the rows into a grid of last_row rows by four columns. Row numbers start at 1, so row 1
// lands in out[0]. Rows missing from sheet.rows stay four empty texts, and cells after the fourth
// are not read.
std::vector<std::vector<std::string>> texts_of(const SheetRows& sheet) {
  std::vector<std::vector<std::string>> out(sheet.last_row, std::vector<std::string>(4));
  for (const auto& row : sheet.rows)
    for (std::size_t c = 0; c < 4; ++c) out[row.number - 1][c] = row.cells[c].text;
  return out;
}

TEST_F(ProfileSheetTest, TheExportOfTheDefaultProfilesIsAHeaderAndThreeRows) {
  // The default profiles have no user names or passwords, so those exported cells read back as
  // empty text.
  const SheetRows sheet = read_active_sheet(export_profiles_workbook(), 4);
  const std::vector<std::vector<std::string>> expected = {
      {"Profile Name", "Profile Type", "Username", "Password"},
      {"Profile #1", "shopee", "", ""},
      {"Profile #2", "bukalapak", "", ""},
      {"Profile #3", "tokopedia", "", ""},
  };
  EXPECT_EQ(texts_of(sheet), expected);
}

TEST_F(ProfileSheetTest, TheSampleImportsAsThreeProfilesWithEncipheredPasswords) {
  // Each sample row holds the same plain password; the stored one must differ from it and decrypt
  // back to it, and columns the sheet lacks take the values checked below.
  EXPECT_EQ(import_profiles(sample_profiles_workbook()), 3u);
  const auto rows = imported();
  ASSERT_EQ(rows.size(), 3u);
  const char* names[] = {"Profile #1", "Profile #2", "Profile #3"};
  const char* types[] = {"shopee", "bukalapak", "tokopedia"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i]["Name"], names[i]);
    EXPECT_EQ(rows[i]["Type"], types[i]);
    EXPECT_EQ(rows[i]["Username"], "username_atau_email");
    const std::string password = rows[i]["Password"];
    EXPECT_NE(password, "raw_password_text");
    EXPECT_EQ(encryption::decrypt(password), "raw_password_text");
    EXPECT_EQ(rows[i]["Loggenin"], 0);
    EXPECT_EQ(rows[i]["StoreName"], "");
    EXPECT_EQ(rows[i]["Saldo"], 0);
    EXPECT_EQ(rows[i]["IsActive"], 1);
    EXPECT_EQ(rows[i]["LastCheck"], 0);
  }
}

TEST_F(ProfileSheetTest, AnExportedSheetImportsWithItsCipherTextsUnchanged) {
  // Profiles 1 and 2 get cipher texts, one made from non-ASCII text, and profile 2 gets a
  // digits-only user name, while profile 3 keeps an empty password. Reimporting the export must
  // copy these four columns unchanged, so an existing cipher text is kept rather than enciphered
  // again and still decrypts once to its plain text.
  const std::string first = encryption::encrypt("rahasia-1");
  const std::string second = encryption::encrypt("p\xC3\xA4ss");
  ProfileModel::update({.Id = 1, .Username = "toko1@example.com", .Password = first});
  ProfileModel::update({.Id = 2, .Username = "81234567890", .Password = second});

  EXPECT_EQ(import_profiles(export_profiles_workbook()), 3u);
  const auto all = stored_profiles();
  // Six rows: the three profiles plus their three imported copies.
  ASSERT_EQ(all.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    for (const char* column : {"Name", "Type", "Username", "Password"})
      EXPECT_EQ(all[i + 3][column], all[i][column]) << column << " of row " << i + 1;
  }
  EXPECT_EQ(encryption::decrypt(all[3]["Password"].get<std::string>()), "rahasia-1");
  EXPECT_EQ(encryption::decrypt(all[4]["Password"].get<std::string>()), "p\xC3\xA4ss");
  EXPECT_EQ(all[5]["Password"], "");
}

TEST_F(ProfileSheetTest, RowsBecomeProfilesTheWayTheSheetShowsThem) {
  // The sheet has its own name and header texts, yet the count below is five, for rows 2 to 6, so
  // the first row is skipped by position.
  const std::string bytes = xlsxwriter_workbook([](lxw_workbook* workbook) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Akun");
    const char* header[] = {"Nama", "Jenis", "User", "Sandi", "Catatan"};
    for (lxw_col_t c = 0; c < 5; ++c) worksheet_write_string(sheet, 0, c, header[c], nullptr);
    // Row 2: numeric user name, empty password cell, a column after D.
    worksheet_write_string(sheet, 1, 0, "Toko A", nullptr);
    worksheet_write_string(sheet, 1, 1, "shopee", nullptr);
    worksheet_write_number(sheet, 1, 2, 81234567890.0, nullptr);
    worksheet_write_string(sheet, 1, 4, "ignored", nullptr);
    // Row 3 stays empty.
    // Row 4: zero and false are nothing in A to C, but a password.
    worksheet_write_number(sheet, 3, 0, 0, nullptr);
    worksheet_write_boolean(sheet, 3, 1, 0, nullptr);
    worksheet_write_string(sheet, 3, 2, "user4", nullptr);
    worksheet_write_number(sheet, 3, 3, 0, nullptr);
    // Row 5: a plain password.
    worksheet_write_string(sheet, 4, 0, "Toko B", nullptr);
    worksheet_write_string(sheet, 4, 1, "tokopedia", nullptr);
    worksheet_write_string(sheet, 4, 2, "b@example.com", nullptr);
    worksheet_write_string(sheet, 4, 3, "kata sandi", nullptr);
    // Row 6: formula-looking text, a fraction, a boolean password; Type is not checked.
    worksheet_write_string(sheet, 5, 0, "=1+1", nullptr);
    worksheet_write_string(sheet, 5, 1, "lazada", nullptr);
    worksheet_write_number(sheet, 5, 2, 1.5, nullptr);
    worksheet_write_boolean(sheet, 5, 3, 1, nullptr);
  });

  // Five profiles: the empty row 3 is imported as an all-empty profile, and column E is dropped.
  EXPECT_EQ(import_profiles(bytes), 5u);
  const auto rows = imported();
  ASSERT_EQ(rows.size(), 5u);
  struct Expected {
    const char* name;
    const char* type;
    const char* username;
    const char* password;  // plain; "" for an empty stored password
  };
  // Row 4 shows zero and false reading as empty in A to C, while the 0 in D is stored as password
  // "0". Row 6 shows 1.5 read as "1.5", a true boolean as "TRUE", and formula-looking text kept as
  // text.
  const Expected expected[] = {
      {"Toko A", "shopee", "81234567890", ""},
      {"", "", "", ""},
      {"", "", "user4", "0"},
      {"Toko B", "tokopedia", "b@example.com", "kata sandi"},
      {"=1+1", "lazada", "1.5", "TRUE"},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i]["Name"], expected[i].name);
    EXPECT_EQ(rows[i]["Type"], expected[i].type);
    EXPECT_EQ(rows[i]["Username"], expected[i].username);
    const std::string stored = rows[i]["Password"];
    // An empty password must be stored as empty text, not as a cipher text of nothing.
    if (*expected[i].password == '\0') {
      EXPECT_EQ(stored, "");
    } else {
      EXPECT_EQ(encryption::decrypt(stored), expected[i].password);
    }
  }
  // Ids rise in sheet order, row 2 before row 3.
  EXPECT_GT(rows[1]["Id"].get<std::int64_t>(), rows[0]["Id"].get<std::int64_t>());
}

TEST_F(ProfileSheetTest, AHeaderOnlySheetImportsNothing) {
  // A header row with no data and a sheet with no rows at all both count zero.
  EXPECT_EQ(import_profiles(text_rows_workbook({{"Profile Name", "Profile Type", "Username", "Password"}})), 0u);
  EXPECT_EQ(import_profiles(hand_workbook("")), 0u);
  EXPECT_TRUE(imported().empty());
}

TEST_F(ProfileSheetTest, NothingIsInsertedWhenAPasswordCannotBeEnciphered) {
  std::vector<std::vector<std::string>> rows = {{"Profile Name", "Profile Type", "Username", "Password"}};
  // Forty data rows; rows[25] is sheet row 26, with 24 data rows before it, and none of them may
  // be stored once its password is refused.
  for (int i = 0; i < 40; ++i) rows.push_back({"Toko " + std::to_string(i), "shopee", "u" + std::to_string(i), "pw" + std::to_string(i)});
  rows[25][3] = "\xE5\xAF\x86\xE7\xA0\x81";  // a password in Chinese characters, above U+00FF
  EXPECT_THROW(import_profiles(text_rows_workbook(rows)), encryption::CipherError);
  EXPECT_TRUE(imported().empty());
}

TEST_F(ProfileSheetTest, NothingIsInsertedFromAnUploadThatIsNoReadableSheet) {
  // 70 << 20 is 73,400,320 bytes of one letter, placed inside an XML comment so the zipped part
  // stays small while its unpacked size is large.
  const std::string bomb(70u << 20, 'a');
  const std::pair<const char*, std::string> uploads[] = {
      {"not a zip archive", "Profile Name,Profile Type\n"},
      {"a zip bomb", zip_archive(workbook_parts("<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>" "<!--" + bomb + "-->"))},
      {"a sheet claiming a million rows", hand_workbook("<row r=\"1048576\"><c r=\"A1048576\"/></row>")},
  };
  // Each upload must throw SheetError, and the check after the loop shows none of them stored a
  // row.
  for (const auto& [name, bytes] : uploads) {
    SCOPED_TRACE(name);
    EXPECT_THROW(import_profiles(bytes), SheetError);
  }
  EXPECT_TRUE(imported().empty());
}

TEST_F(ProfileSheetTest, ARowAConstraintRefusesIsSkippedButCounted) {
  database::testing::OtherProgram other(file_);
  // RAISE(IGNORE) drops the "skip me" row without an error. The import still reports three rows
  // while only two are stored, so the count is of rows sent to the database, not rows kept.
  other.must("CREATE TRIGGER skip_row BEFORE INSERT ON Profiles WHEN NEW.Name = 'skip me' BEGIN SELECT RAISE(IGNORE); END");
  const std::string bytes = text_rows_workbook({{"h"}, {"first"}, {"skip me"}, {"last"}});
  EXPECT_EQ(import_profiles(bytes), 3u);
  const auto rows = imported();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["Name"], "first");
  EXPECT_EQ(rows[1]["Name"], "last");
}

TEST_F(ProfileSheetTest, AFailingInsertLeavesNoHalfImport) {
  database::testing::OtherProgram other(file_);
  // RAISE(ABORT) fails the fourth data row after "a" and "b" went in. The empty table afterwards
  // requires all inserts to share one transaction that is rolled back.
  other.must("CREATE TRIGGER refuse_row BEFORE INSERT ON Profiles WHEN NEW.Name = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const std::string bytes = text_rows_workbook({{"h"}, {"a"}, {"b"}, {"boom"}, {"c"}});
  EXPECT_THROW(import_profiles(bytes), database::DatabaseError);
  EXPECT_TRUE(imported().empty());

  // With the trigger gone, the same bytes import four rows, so the failure left no open
  // transaction behind.
  other.must("DROP TRIGGER refuse_row");
  EXPECT_EQ(import_profiles(bytes), 4u) << "the database is usable again afterwards";
}

TEST_F(ProfileSheetTest, ALockedDatabaseFailsTheImportBeforeAnyRow) {
  const std::string bytes = text_rows_workbook({{"h"}, {"a", "shopee", "u", "plain"}});
  {
    database::testing::OtherProgram other(file_);
    // BEGIN IMMEDIATE takes the write lock in the other connection, so the import must fail with a
    // busy error; reaching ADD_FAILURE means it did not throw.
    other.must("BEGIN IMMEDIATE");
    try {
      import_profiles(bytes);
      ADD_FAILURE() << "the import went through a held write lock";
    } catch (const database::DatabaseError& error) {
      EXPECT_TRUE(error.is_busy()) << error.what();
    }
    // After ROLLBACK frees the lock, the table is still empty and the same bytes import one row.
    other.must("ROLLBACK");
  }
  EXPECT_TRUE(imported().empty());
  EXPECT_EQ(import_profiles(bytes), 1u);
}

TEST(PasswordCipher, ThreadsEncipherPlainPasswordsAndKeepCipherTexts) {
  // Of 64 passwords, the 8 indices divisible by 8 are empty, the 19 other multiples of 3 are
  // already cipher texts, and the remaining 37 are plain.
  std::vector<std::string> originals;
  for (int i = 0; i < 64; ++i) {
    if (i % 8 == 0) {
      originals.push_back("");
    } else if (i % 3 == 0) {
      originals.push_back(encryption::encrypt("kept " + std::to_string(i)));
    } else {
      originals.push_back("plain " + std::to_string(i));
    }
  }
  std::vector<std::string> passwords = originals;
  std::vector<std::string*> pointers;
  for (auto& password : passwords) pointers.push_back(&password);
  // Four threads change the texts in place through the pointers: empty texts stay empty, plain
  // texts become cipher texts, and existing cipher texts stay byte for byte.
  encipher_passwords(pointers, 4);

  for (std::size_t i = 0; i < originals.size(); ++i) {
    SCOPED_TRACE(originals[i]);
    if (originals[i].empty()) {
      EXPECT_EQ(passwords[i], "");
    } else if (originals[i].rfind("plain", 0) == 0) {
      EXPECT_EQ(encryption::decrypt(passwords[i]), originals[i]);
    } else {
      EXPECT_EQ(passwords[i], originals[i]);
    }
  }
  // A large count gets at least one thread, and three passwords get exactly one.
  EXPECT_GE(cipher_threads_for(1000), 1u);
  EXPECT_EQ(cipher_threads_for(3), 1u);
}

TEST_F(ProfileSheetTest, SheetsSavedByLibreOfficeImport) {
  // The CSV goes through LibreOffice, so 81234567890 arrives as a number cell and ",,," as an
  // empty row. The import must keep the empty row as a profile and read the number back as digits.
  if (!has_libreoffice()) GTEST_SKIP() << "LibreOffice is not installed";
  // Typed as a user would, with a numeric user name and an empty row between filled ones.
  const std::string typed = libreoffice_xlsx_from_csv(
      "Profile Name,Profile Type,Username,Password\n"
      "Toko A,shopee,81234567890,rahasia\n"
      ",,,\n"
      "Toko C,tokopedia,c@example.com,\n");
  EXPECT_EQ(import_profiles(typed), 3u);
  auto rows = imported();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["Username"], "81234567890");
  EXPECT_EQ(encryption::decrypt(rows[0]["Password"].get<std::string>()), "rahasia");
  EXPECT_EQ(rows[1]["Name"], "");
  EXPECT_EQ(rows[2]["Name"], "Toko C");
  EXPECT_EQ(rows[2]["Password"], "");

  // Our export, opened and saved again by LibreOffice, still carries the cipher texts.
  ProfileModel::update({.Id = 1, .Password = encryption::encrypt("rahasia-1")});
  const auto before = stored_profiles();
  EXPECT_EQ(import_profiles(libreoffice_resave(export_profiles_workbook())), before.size());
  const auto after = stored_profiles();
  ASSERT_EQ(after.size(), 2 * before.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    for (const char* column : {"Name", "Type", "Username", "Password"})
      EXPECT_EQ(after[before.size() + i][column], before[i][column]) << column << " of row " << i + 1;
}

}  // namespace
}  // namespace kiosdeck::spreadsheet
