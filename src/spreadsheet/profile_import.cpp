#include "spreadsheet/profile_import.h"

#include <string>
#include <vector>

#include "database/connection.h"
#include "database/profile_model.h"
#include "database/proxy_model.h"
#include "spreadsheet/password_cipher.h"
#include "spreadsheet/proxy_column.h"

namespace kiosdeck::spreadsheet {
namespace {

using database::Cursor;
using database::OnConflict;
using database::ProfileModel;
using database::Row;

Row full_profile_row(const ProfileTexts& texts) {
  Row row = Row::object();
  row["Name"] = texts.name;
  row["Type"] = texts.type;
  row["Username"] = texts.username;
  row["Password"] = texts.password;
  return ProfileModel::full_row(row);
}

void insert_all(Cursor& cursor, const ProfileRows& rows) {
  const Row empty = full_profile_row({});
  auto filled = rows.filled.begin();
  for (std::size_t index = 0; index < rows.count; ++index) {
    if (filled != rows.filled.end() && filled->first == index) {
      const auto id = ProfileModel::insert_row(cursor, full_profile_row(filled->second), OnConflict::ignore);
      if (id && !filled->second.proxy.empty()) database::ProxyModel::store_enciphered(cursor, *id, filled->second.proxy);
      ++filled;
    } else {
      ProfileModel::insert_row(cursor, empty, OnConflict::ignore);
    }
  }
}

}  // namespace

void insert_profile_rows(const ProfileRows& rows) {
  database::with_connection([&](Cursor& cursor) {
    cursor.begin_immediate();
    try {
      insert_all(cursor, rows);
      cursor.execute("COMMIT");
    } catch (...) {
      // A half-done import would leave the user guessing which rows to upload again; the
      // transaction is undone so that a retry cannot duplicate profiles.
      try {
        cursor.execute("ROLLBACK");
      } catch (...) {
      }
      throw;
    }
  });
}

std::size_t import_profiles(std::string_view xlsx_bytes) {
  ProfileRows rows = read_profile_rows(xlsx_bytes);

  std::vector<std::string*> passwords;
  passwords.reserve(rows.filled.size());
  for (auto& [index, texts] : rows.filled)
    if (!texts.password.empty()) passwords.push_back(&texts.password);
  encipher_passwords(passwords, cipher_threads_for(passwords.size()));
  encipher_proxies(rows);

  insert_profile_rows(rows);
  return rows.count;
}

}  // namespace kiosdeck::spreadsheet
