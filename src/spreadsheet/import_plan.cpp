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
using database::Row;

constexpr std::string_view kRefusedRow = "Baris ditolak oleh database.";

std::string text_of(const Row& row, const char* column) {
  const auto found = row.find(column);
  if (found == row.end() || found->is_null()) return {};
  return found->is_string() ? found->get<std::string>() : found->dump();
}

std::vector<Row> stored_shops(Cursor& cursor) {
  return cursor.execute("SELECT Id, Name, Type, Username FROM Profiles ORDER BY Id");
}

Row read_back(Cursor& cursor, std::int64_t id) {
  auto row = cursor.fetch_one("SELECT * FROM Profiles WHERE Id = ?", Row::array({id}));
  return row ? std::move(*row) : Row(nullptr);
}

// The sheet's values for a profile the seller already has. The user name stays as stored (it is
// the same shop); an empty name or password cell keeps what is stored rather than wiping it.
void update_profile(Cursor& cursor, const MatchedRow& match) {
  const ProfileTexts& texts = match.sheet.texts;
  cursor.execute(
      "UPDATE Profiles SET Name = CASE WHEN ?1 = '' THEN Name ELSE ?1 END, Type = ?2, "
      "Password = CASE WHEN ?3 = '' THEN Password ELSE ?3 END WHERE Id = ?4",
      Row::array({texts.name, texts.type, texts.password, match.id}));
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

ImportPlan plan_import(CheckedSheet sheet, const std::vector<Row>& stored) {
  std::unordered_map<std::string, const Row*> by_shop;
  for (const Row& profile : stored) {
    const auto marketplace = canonical_marketplace(text_of(profile, "Type"));
    if (marketplace) by_shop.try_emplace(shop_key(*marketplace, text_of(profile, "Username")), &profile);
  }
  ImportPlan plan;
  plan.errors = std::move(sheet.errors);
  for (CheckedRow& row : sheet.rows) {
    const auto found = by_shop.find(shop_key(row.texts.type, row.texts.username));
    if (found == by_shop.end()) {
      plan.fresh.push_back(std::move(row));
      continue;
    }
    const Row& profile = *found->second;
    plan.matching.push_back({std::move(row), profile.at("Id").get<std::int64_t>(), text_of(profile, "Name")});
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
    cursor.begin_immediate();
    try {
      ImportPlan plan = plan_import(std::move(sheet), stored_shops(cursor));
      ImportOutcome outcome;
      outcome.errors = std::move(plan.errors);
      for (const CheckedRow& row : plan.fresh) {
        if (const auto id = ProfileModel::insert_row(cursor, new_profile_row(row.texts), database::OnConflict::ignore)) {
          store_proxy(cursor, *id, row.texts, outcome);
          outcome.inserted.push_back(read_back(cursor, *id));
        }
        else
          outcome.errors.push_back({row.row, std::string(kRefusedRow)});
      }
      for (const MatchedRow& match : plan.matching) {
        if (matching == MatchingRows::skip) {
          ++outcome.skipped;
          continue;
        }
        update_profile(cursor, match);
        store_proxy(cursor, match.id, match.sheet.texts, outcome);
        outcome.updated.push_back(read_back(cursor, match.id));
      }
      cursor.execute("COMMIT");
      std::ranges::sort(outcome.errors, {}, &RowError::row);
      return outcome;
    } catch (...) {
      // Nothing of a failed import stays: the seller can upload the same file again.
      try {
        cursor.execute("ROLLBACK");
      } catch (...) {
      }
      throw;
    }
  });
}

}  // namespace kiosdeck::spreadsheet
