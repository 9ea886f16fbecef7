/*
 * Carries out ProfileService's requests against ProfileModel, then queues a live message of what
 * changed. For a delete, it also clears the deleted keys' history, status reasons, session files
 * and browser folders. Create and edit encipher the typed password and refuse a null column before
 * writing, so either failure stops the request before any row is written or any message is queued.
 * Sheet imports go through read_sheet, which turns a SheetError into unreadable_sheet's bad_input;
 * confirm_import then announces each inserted and updated row and each stored proxy. The
 * on-request check and the cookie read first need active_profile to accept the key.
 */
#include "services/profile_service.h"

#include <cstdint>
#include <stdexcept>

#include "configs/constants.h"
#include "database/profile_model.h"
#include "history/history_removal.h"
#include "livequeue/live_actions.h"
#include "livequeue/live_queue.h"
#include "monitor/status_reasons.h"
#include "pcookies/errors.h"
#include "pcookies/session_file.h"
#include "prettylog/logger.h"
#include "services/profile_lookup.h"
#include "services/profile_session_files.h"
#include "encryption/cipher.h"
#include "spreadsheet/profile_export.h"
#include "spreadsheet/sheet_error.h"

namespace kiosdeck::services {

using database::ProfileModel;
using Json = nlohmann::ordered_json;
namespace actions = livequeue::actions;

namespace {

// The live message's data: the profile's API form, or null.
Json live_data(const std::optional<database::Profile>& profile) {
  return profile ? database::to_json(*profile) : Json(nullptr);
}

// The typed password enciphered into the columns. The plain text must be of characters
// U+0000..U+00FF (encryption::CipherError otherwise), before anything is stored.
void encipher_password(ProfileChange& change) {
  // Without a typed password the columns are left as they came.
  if (change.raw_password) change.columns.Password = encryption::encrypt(*change.raw_password);
}

// Throws rather than answering an Outcome; in create it runs after encipher_password, so a
// password the cipher refuses is thrown first.
void refuse_null_column(const ProfileChange& change) {
  if (change.null_column) throw std::invalid_argument("a profile column cannot be null");
}

// Runs one sheet step; a sheet that cannot be read becomes unreadable_sheet().
template <class Step>
auto read_sheet(Step step) -> Outcome<decltype(step())> {
  // Only SheetError is caught, and any other exception from the step reaches the caller; the
  // return type follows the step, so one helper serves the direct import, the preview and the
  // commit.
  try {
    return step();
  } catch (const spreadsheet::SheetError& error) {
    return unreadable_sheet(error.what());
  }
}

}  // namespace

// The fault text goes only to the log; every unreadable sheet answers the same IMPORT_UNREADABLE
// text, whatever the fault was.
Error unreadable_sheet(std::string_view fault) {
  prettylog::root().error("Profiles Import Error: {}", fault);
  return bad_input(std::string(IMPORT_UNREADABLE));
}

std::vector<database::Profile> ProfileService::list() const { return ProfileModel::all(); }

std::optional<database::Profile> ProfileService::find(std::string_view key) const { return ProfileModel::find(key); }

std::optional<database::Profile> ProfileService::create(ProfileChange change) const {
  // Both checks run before the insert, so a refused password or a null column throws with nothing
  // stored and no message queued.
  encipher_password(change);
  refuse_null_column(change);
  database::Profile profile;
  database::apply(profile, change.columns);
  const std::int64_t id = ProfileModel::insert(profile);
  // Read back so the answer shows what the column types made of the values.
  auto stored = ProfileModel::find(id);
  // When the read-back finds nothing, the message carries null and the caller gets nullopt.
  livequeue::add_action_message(actions::INSERTED_PROFILE, live_data(stored));
  return stored;
}

std::optional<database::Profile> ProfileService::edit(std::string_view key, ProfileChange change) const {
  // Runs even when the key names no row, so a password the cipher refuses throws in that case too.
  encipher_password(change);
  // The path names the row; an Id in the body never redirects the change to another one.
  if (const auto id = database::profile_key(key); id && ProfileModel::find(*id)) {
    // Checked only for an existing row: an edit whose key names nothing writes nothing, so it
    // cannot fail on a null column.
    refuse_null_column(change);
    change.columns.Id = *id;
    ProfileModel::update(change.columns);
  }
  // Read back in every case: a key naming no row gives nullopt, and UPDATED_PROFILE is still
  // queued with null data.
  auto stored = find(key);
  livequeue::add_action_message(actions::UPDATED_PROFILE, live_data(stored));
  return stored;
}

// Each pass takes the text up to the next comma, and the piece with no comma after it ends the
// loop. Example: "3,,7" gives "3", "", "7", and "3," gives "3", "", because the final
// remove_prefix leaves an empty view.
std::vector<std::string> ProfileService::split_keys(std::string_view segment) {
  std::vector<std::string> keys;
  for (;;) {
    const auto comma = segment.find(',');
    keys.emplace_back(segment.substr(0, comma));
    if (comma == std::string_view::npos) return keys;
    segment.remove_prefix(comma + 1);
  }
}

Outcome<std::vector<std::string>> ProfileService::remove(std::string_view segment) const {
  // Refused here because split_keys would turn an empty segment into one empty key.
  if (segment.empty()) return bad_input(IDS_REQUIRED);
  std::vector<std::string> keys = split_keys(segment);
  // The key texts are bound as given, empty or non-digit ones included, and every row goes in one
  // delete statement.
  std::vector<database::Value> bound(keys.begin(), keys.end());
  ProfileModel::delete_by_ids(bound);

  Json deleted_ids = Json::array();
  // The ids go out as texts, exactly as split, not as numbers.
  for (const auto& key : keys) deleted_ids.push_back(key);
  Json message = Json::object();
  message["deleted_ids"] = std::move(deleted_ids);
  // Queued before the files go, so other pages drop the rows without waiting for the disk.
  livequeue::add_action_message(actions::DELETED_PROFILES, message);
  history::delete_profile_points(keys);
  // A later profile may take a deleted one's key: it must not inherit that one's reason.
  for (const auto& key : keys) monitor::StatusReasons::forget(key);
  // These last two steps skip any key that is not all digits.
  remove_session_files(keys);
  remove_browser_folders(keys);
  return keys;
}

Outcome<monitor::RefreshResult> ProfileService::check_now(const std::string& key) const {
  // A missing or paused profile returns the lookup's error before the refresher is touched.
  auto profile = active_profile(key);
  if (!profile) return profile.error();
  auto result = refresher_->refresh(profile.value(), monitor::PageNotice::none);
  // Saved right after the refresh, so the queued update is written before the answer goes back; an
  // exception from either call reaches the caller.
  refresher_->save();
  return result;
}

Outcome<pcookies::CookieList> ProfileService::session_cookies(const std::string& key) const {
  // The active check comes first, so a paused profile is refused even when its cookie file exists.
  auto profile = active_profile(key);
  if (!profile) return profile.error();
  try {
    return pcookies::read_cookies(configs::constants().profile_cookie_file(key));
  } catch (const pcookies::CookieFileNotValidFormat&) {
    return failed("Cookie file format error");
  } catch (const pcookies::CookieFileNotFound&) {
    return not_found("Cookie file not found");
  } catch (const std::exception& e) {
    prettylog::root().exception(e, "Read Cookies Error: {}", e.what());
    return failed("Read Cookies Error");
  }
}

nlohmann::ordered_json ProfileService::status_reasons() const { return monitor::profile_status_reasons(); }

std::string ProfileService::export_workbook() const { return spreadsheet::export_profiles_workbook(); }

std::string ProfileService::sample_workbook() const { return spreadsheet::sample_profiles_workbook(); }

Outcome<spreadsheet::DirectImport> ProfileService::import_directly(std::string_view sheet) const {
  return read_sheet([&] { return spreadsheet::import_profiles_reporting(sheet); });
}

Outcome<spreadsheet::ImportPlan> ProfileService::preview_import(std::string_view sheet) const {
  return read_sheet([&] { return spreadsheet::preview_import(sheet); });
}

Outcome<spreadsheet::ImportOutcome> ProfileService::confirm_import(std::string_view sheet,
                                                                   spreadsheet::MatchingRows matching) const {
  auto outcome = read_sheet([&] { return spreadsheet::commit_import(sheet, matching); });
  // An unreadable sheet returns its error here, so nothing is announced.
  if (!outcome) return outcome;
  // Announced only after the whole commit returns: one message per inserted row, then one per
  // updated row, then each stored proxy through ProxyService, which masks its password.
  for (const auto& row : outcome.value().inserted) livequeue::add_action_message(actions::INSERTED_PROFILE, database::to_json(row));
  for (const auto& row : outcome.value().updated) livequeue::add_action_message(actions::UPDATED_PROFILE, database::to_json(row));
  for (const auto id : outcome.value().proxies_set) proxies_->announce_stored(id);
  return outcome;
}

}  // namespace kiosdeck::services
