#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/profile.h"
#include "monitor/profile_refresher.h"
#include "monitor/refresh_profile_status.h"
#include "pcookies/object_stream.h"
#include "services/outcome.h"
#include "services/proxy_service.h"
#include "spreadsheet/import_plan.h"
#include "spreadsheet/profile_import.h"

namespace kiosdeck::services {

inline constexpr const char* IDS_REQUIRED = "Id are required!";

// What a create or edit request gives: the columns of its body, and the new password in plain text
// when one is given (it is enciphered here and never stored as it came).
struct ProfileChange {
  // The columns the body gives, those given as null left out.
  database::ProfileUpdate columns;
  // A column was given as null. No row can store it: a create or an edit of an existing row fails;
  // an edit whose key names no row writes nothing anyway.
  bool null_column = false;
  std::optional<std::string> raw_password;
};
// What every sheet that cannot be read answers; the fault itself goes to the log only.
inline constexpr std::string_view IMPORT_UNREADABLE = "Gagal memproses file yang diupload";

// bad_input IMPORT_UNREADABLE, with the fault logged as "Profiles Import Error: <fault>".
Error unreadable_sheet(std::string_view fault);

// The profiles: create, edit, delete, import and export, a check on request and the saved
// session. Each owns what goes with the change: enciphering the typed password, the live message
// other pages follow, the history, status reasons, session file and browser folder of a deleted
// profile, and the proxies an import stores. A check on request is the one change made here that
// goes through the update queue: it refreshes through the refresher, pages told nothing by the
// refresh itself, and saves at once. Holds nothing between calls; any thread but the event loop. `key` is a path segment as text: digits match the integer
// key, anything else matches no row.
//
// What the API does not answer itself (a null column, a password the cipher refuses, a database
// that stays locked) is thrown before anything is stored or any live message is queued.
class ProfileService {
 public:
  ProfileService(std::shared_ptr<const ProxyService> proxies, std::shared_ptr<const monitor::ProfileRefresher> refresher)
      : proxies_(std::move(proxies)), refresher_(std::move(refresher)) {}

  // All profiles, ascending Id.
  std::vector<database::Profile> list() const;
  std::optional<database::Profile> find(std::string_view key) const;

  // Creates a profile from the columns given (the raw password becomes the enciphered Password);
  // queues INSERTED_PROFILE and gives the profile as stored (nothing when it cannot be read back).
  std::optional<database::Profile> create(ProfileChange change) const;

  // Changes the columns given on the profile `key` names; queues UPDATED_PROFILE with the profile
  // read back, or null when `key` names no profile, and gives it.
  std::optional<database::Profile> edit(std::string_view key, ProfileChange change) const;

  // Deletes every row named in the comma-separated segment in one statement, queues
  // DELETED_PROFILES, then removes their history, status reasons, session files and browser
  // folders; gives the key texts as given, empty pieces kept. bad_input "Id are required!" for an
  // empty segment.
  Outcome<std::vector<std::string>> remove(std::string_view segment) const;

  // Checks the profile now (monitor::ProfileRefresher::refresh) and saves the queued update at once.
  // A failure of either is thrown.
  Outcome<monitor::RefreshResult> check_now(const std::string& key) const;

  // The cookies of the profile's saved session. failed "Cookie file format error",
  // "Cookie file not found" or "Read Cookies Error" (the last one logged).
  Outcome<pcookies::CookieList> session_cookies(const std::string& key) const;

  // Why each profile reads as it does (monitor::profile_status_reasons).
  nlohmann::ordered_json status_reasons() const;

  // Workbooks: every profile, and the import sample.
  std::string export_workbook() const;
  std::string sample_workbook() const;

  // The direct import: a profile per good row; unreadable_sheet() for a sheet that cannot be read.
  Outcome<spreadsheet::DirectImport> import_directly(std::string_view sheet) const;
  // What a sheet holds, writing nothing.
  Outcome<spreadsheet::ImportPlan> preview_import(std::string_view sheet) const;
  // Imports the good rows, rows naming a profile skipped or updated; tells open pages through
  // INSERTED_PROFILE and UPDATED_PROFILE, one per profile, and UPDATED_PROXY per proxy stored.
  Outcome<spreadsheet::ImportOutcome> confirm_import(std::string_view sheet, spreadsheet::MatchingRows matching) const;

  // The segment split at every comma, order and empty pieces kept ("3,7" -> "3", "7").
  static std::vector<std::string> split_keys(std::string_view segment);

 private:
  std::shared_ptr<const ProxyService> proxies_;
  std::shared_ptr<const monitor::ProfileRefresher> refresher_;
};

}  // namespace kiosdeck::services
