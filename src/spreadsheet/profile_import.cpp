/*
 * Turns the rows of an uploaded profile sheet into stored profiles: it reads them, enciphers every
 * password and proxy text, then inserts all rows in one transaction that either commits whole or
 * rolls back. The reporting variant first drops rows whose password cannot be enciphered or whose
 * proxy text is invalid, records each one, and passes their places to the insert as `left_out`.
 */
#include "spreadsheet/profile_import.h"

#include <string>
#include <vector>

#include "database/connection.h"
#include "database/profile_model.h"
#include "database/proxy_model.h"
#include "encryption/text_bytes.h"
#include "spreadsheet/marketplace_name.h"
#include "spreadsheet/password_cipher.h"
#include "spreadsheet/proxy_column.h"

namespace kiosdeck::spreadsheet {
namespace {

using database::Cursor;
using database::OnConflict;
using database::ProfileModel;

}  // namespace

database::Profile new_profile(const ProfileTexts& texts) {
  database::Profile profile;
  profile.Name = texts.name;
  profile.Type = texts.type;
  profile.Username = texts.username;
  profile.Password = texts.password;
  return profile;
}

namespace {

// `left_out`: places among the rows (ascending) that are not inserted at all.
void insert_all(Cursor& cursor, const ProfileRows& rows, const std::vector<std::size_t>& left_out) {
  const database::Profile empty = new_profile({});
  auto filled = rows.filled.begin();
  auto skip = left_out.begin();
  // `filled` and `left_out` are both ascending, so two iterators advance in step with `index`; a
  // place in `left_out` is skipped before `filled` is checked.
  for (std::size_t index = 0; index < rows.count; ++index) {
    if (skip != left_out.end() && *skip == index) {
      ++skip;
      continue;
    }
    if (filled != rows.filled.end() && filled->first == index) {
      // A proxy is stored only when the insert returned an id.
      const auto id = ProfileModel::insert(cursor, new_profile(filled->second), OnConflict::ignore);
      if (id && !filled->second.proxy.empty()) database::ProxyModel::store_enciphered(cursor, *id, filled->second.proxy);
      ++filled;
    } else {
      ProfileModel::insert(cursor, empty, OnConflict::ignore);
    }
  }
}

// The pointers stay valid because `filled` is not resized while encipher_passwords works on them.
void encipher_filled(ProfileRows& rows) {
  std::vector<std::string*> passwords;
  passwords.reserve(rows.filled.size());
  for (auto& [index, texts] : rows.filled)
    if (!texts.password.empty()) passwords.push_back(&texts.password);
  encipher_passwords(passwords, cipher_threads_for(passwords.size()));
}

}  // namespace

void insert_profile_rows(const ProfileRows& rows, const std::vector<std::size_t>& left_out) {
  database::with_connection([&](Cursor& cursor) {
    cursor.begin_immediate();
    try {
      insert_all(cursor, rows, left_out);
      cursor.run("COMMIT");
    } catch (...) {
      // A half-done import would leave the user guessing which rows to upload again; the
      // transaction is undone so that a retry cannot duplicate profiles.
      try {
        cursor.run("ROLLBACK");
      } catch (...) {
      }
      // The first error is rethrown; a failing ROLLBACK is swallowed so that it cannot replace
      // that error.
      throw;
    }
  });
}

std::size_t import_profiles(std::string_view xlsx_bytes) {
  ProfileRows rows = read_profile_rows(xlsx_bytes);
  encipher_filled(rows);
  encipher_proxies(rows);
  insert_profile_rows(rows);
  return rows.count;
}

DirectImport import_profiles_reporting(std::string_view xlsx_bytes) {
  ProfileRows rows = read_profile_rows(xlsx_bytes);
  DirectImport result;
  std::vector<std::size_t> left_out;
  std::vector<std::pair<std::size_t, ProfileTexts>> kept;
  kept.reserve(rows.filled.size());
  for (auto& entry : rows.filled) {
    auto& [index, texts] = entry;
    // A password that utf8_to_latin1 cannot convert would make encipher_passwords throw for the
    // whole upload, so only its row is reported; place 0 is sheet row 2, hence index + 2.
    if (!texts.password.empty() && !encryption::utf8_to_latin1(texts.password)) {
      left_out.push_back(index);
      result.errors.push_back({static_cast<std::uint32_t>(index + 2), std::string(UNCIPHERABLE_PASSWORD)});
      continue;
    }
    if (auto problem = proxy_cell_problem(texts.proxy)) {
      left_out.push_back(index);
      result.errors.push_back({static_cast<std::uint32_t>(index + 2), "Proxy: " + *problem});
      continue;
    }
    // A marketplace typed "Shopee" is stored as the program names it, or no total would count it.
    if (auto marketplace = canonical_marketplace(texts.type)) texts.type = std::move(*marketplace);
    kept.push_back(std::move(entry));
  }
  // Left-out places leave `filled`, so insert_all skips them rather than inserting empty profiles
  // there.
  rows.filled = std::move(kept);
  encipher_filled(rows);
  encipher_proxies(rows);
  insert_profile_rows(rows, left_out);
  // For example, 10 rows after the header with 2 left out give 8, empty rows included.
  result.count = rows.count - left_out.size();
  return result;
}

}  // namespace kiosdeck::spreadsheet
