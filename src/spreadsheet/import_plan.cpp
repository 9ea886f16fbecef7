/*
 * Matches checked sheet rows against stored profiles, then either reports the plan or carries it
 * out. preview_import only reads. commit_import checks the sheet again and enciphers passwords and
 * proxies before opening the database. It then plans and writes inside one transaction, so the
 * plan sees profiles committed by other imports. Any exception rolls the transaction back and
 * propagates.
 */
#include "spreadsheet/import_plan.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "database/connection.h"
#include "database/profile_model.h"
#include "database/proxy_model.h"
#include "spreadsheet/marketplace_name.h"
#include "spreadsheet/password_cipher.h"
#include "spreadsheet/profile_import.h"
#include "spreadsheet/proxy_column.h"

namespace kiosdeck::spreadsheet {
namespace {

using database::Cursor;
using database::ProfileModel;
using database::Profile;

constexpr std::string_view kRefusedRow = "Baris ditolak oleh database.";

std::vector<Profile> stored_shops(Cursor& cursor) { return ProfileModel::all(cursor); }

// The profile as the import left it, for the answer and the live messages.
void read_back(Cursor& cursor, std::int64_t id, std::vector<Profile>& into) {
  if (auto profile = ProfileModel::find(cursor, id)) into.push_back(std::move(*profile));
}

// The sheet's values for a profile the seller already has. The user name stays as stored (it is
// the same shop); an empty name or password cell keeps what is stored rather than wiping it.
void update_profile(Cursor& cursor, const MatchedRow& match) {
  const ProfileTexts& texts = match.sheet.texts;
  // Parameters ?1 and ?3 appear twice: an empty sheet cell leaves the stored Name or Password,
  // while Type is always overwritten and Username is not touched.
  cursor.run(
      "UPDATE Profiles SET Name = CASE WHEN ?1 = '' THEN Name ELSE ?1 END, Type = ?2, "
      "Password = CASE WHEN ?3 = '' THEN Password ELSE ?3 END WHERE Id = ?4",
      {texts.name, texts.type, texts.password, match.id});
}

void encipher_all(std::vector<CheckedRow>& rows) {
  std::vector<std::string*> passwords;
  passwords.reserve(rows.size());
  for (auto& row : rows)
    if (!row.texts.password.empty()) passwords.push_back(&row.texts.password);
  encipher_passwords(passwords, cipher_threads_for(passwords.size()));
  for (auto& row : rows)
    if (!row.texts.proxy.empty()) row.texts.proxy = proxy_cell_cipher(row.texts.proxy);
}

// An empty proxy cell keeps what is stored, as the other cells do.
void store_proxy(Cursor& cursor, std::int64_t id, const ProfileTexts& texts, ImportOutcome& outcome) {
  if (texts.proxy.empty()) return;
  database::ProxyModel::store_enciphered(cursor, id, texts.proxy);
  outcome.proxies_set.push_back(id);
}

}  // namespace

ImportPlan plan_import(CheckedSheet sheet, const std::vector<Profile>& stored) {
  std::unordered_map<std::string, const Profile*> by_shop;
  for (const Profile& profile : stored) {
    const auto marketplace = canonical_marketplace(profile.Type);
    // A stored profile whose Type is not a known marketplace can never match; try_emplace keeps
    // the first profile with a key, so with stored in ascending Id the lowest Id wins.
    if (marketplace) by_shop.try_emplace(shop_key(*marketplace, profile.Username), &profile);
  }
  ImportPlan plan;
  plan.errors = std::move(sheet.errors);
  for (CheckedRow& row : sheet.rows) {
    const auto found = by_shop.find(shop_key(row.texts.type, row.texts.username));
    if (found == by_shop.end()) {
      plan.fresh.push_back(std::move(row));
      continue;
    }
    const Profile& profile = *found->second;
    plan.matching.push_back({std::move(row), profile.Id, profile.Name});
  }
  return plan;
}

ImportPlan preview_import(std::string_view xlsx_bytes) {
  CheckedSheet sheet = check_profile_sheet(xlsx_bytes);
  const auto stored = database::with_connection([](Cursor& cursor) { return stored_shops(cursor); });
  return plan_import(std::move(sheet), stored);
}

ImportOutcome commit_import(std::string_view xlsx_bytes, MatchingRows matching) {
  CheckedSheet sheet = check_profile_sheet(xlsx_bytes);
  encipher_all(sheet.rows);

  return database::with_connection([&](Cursor& cursor) {
    // The stored profiles are read only after the transaction has begun, so two imports running
    // together cannot both see a shop as fresh.
    cursor.begin_immediate();
    try {
      ImportPlan plan = plan_import(std::move(sheet), stored_shops(cursor));
      ImportOutcome outcome;
      outcome.errors = std::move(plan.errors);
      for (const CheckedRow& row : plan.fresh) {
        // A profile the database refuses under OnConflict::ignore yields no id and becomes an
        // error row instead of ending the import.
        if (const auto id = ProfileModel::insert(cursor, new_profile(row.texts), database::OnConflict::ignore)) {
          store_proxy(cursor, *id, row.texts, outcome);
          read_back(cursor, *id, outcome.inserted);
        }
        else
          outcome.errors.push_back({row.row, std::string(kRefusedRow)});
      }
      for (const MatchedRow& match : plan.matching) {
        // Skipped rows are still counted, so the outcome reports how many existing shops the sheet
        // named.
        if (matching == MatchingRows::skip) {
          ++outcome.skipped;
          continue;
        }
        update_profile(cursor, match);
        store_proxy(cursor, match.id, match.sheet.texts, outcome);
        read_back(cursor, match.id, outcome.updated);
      }
      cursor.run("COMMIT");
      // Refused inserts were appended after the check errors, so sorting restores ascending row
      // order.
      std::ranges::sort(outcome.errors, {}, &RowError::row);
      return outcome;
    } catch (...) {
      // Nothing of a failed import stays: the seller can upload the same file again.
      try {
        // A failing ROLLBACK is swallowed so the original exception is the one rethrown.
        cursor.run("ROLLBACK");
      } catch (...) {
      }
      throw;
    }
  });
}

}  // namespace kiosdeck::spreadsheet
