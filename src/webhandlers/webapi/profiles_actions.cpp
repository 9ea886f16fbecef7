#include "webhandlers/webapi/profiles_actions.h"

#include <cstdint>

#include "database/profile_model.h"
#include "history/history_removal.h"
#include "monitor/status_reasons.h"
#include "webhandlers/webapi/profile_body.h"
#include "webhandlers/webapi/profile_session_files.h"
#include "webhandlers/websocket/ws_broadcaster.h"

namespace kiosdeck::webhandlers {

using database::ProfileModel;
using database::Row;
using database::Value;

namespace {

Value row_or_null(std::optional<Row> row) { return row ? std::move(*row) : Value(nullptr); }

}  // namespace

Value list_profiles() {
  Value rows = Value::array();
  for (auto& row : ProfileModel::gets()) rows.push_back(std::move(row));
  return rows;
}

Value find_profile(std::string_view key) { return row_or_null(ProfileModel::get_by_id(std::string(key))); }

Value create_profile(std::string_view body) {
  Row row = parse_profile_body(body);
  encipher_raw_password(row);
  // insert() drops _RawPassword, any Id and every other key that is not a column.
  const std::int64_t id = ProfileModel::insert(row);
  // Read back so the answer shows what the column types made of the values.
  Value stored = row_or_null(ProfileModel::get_by_id(id));
  WSBroadcaster::add_action_message("INSERTED_PROFILE", stored);
  return stored;
}

Value edit_profile(std::string_view key, std::string_view body) {
  Row row = parse_profile_body(body);
  // The path names the row; an Id in the body never redirects the change to another one.
  row["Id"] = std::string(key);
  encipher_raw_password(row);
  ProfileModel::update(row);
  Value stored = find_profile(key);
  WSBroadcaster::add_action_message("UPDATED_PROFILE", stored);
  return stored;
}

std::vector<std::string> split_keys(std::string_view segment) {
  std::vector<std::string> keys;
  for (;;) {
    const auto comma = segment.find(',');
    keys.emplace_back(segment.substr(0, comma));
    if (comma == std::string_view::npos) return keys;
    segment.remove_prefix(comma + 1);
  }
}

Value delete_profiles(std::string_view segment) {
  if (segment.empty()) {
    Value answer = Value::object();
    answer["success"] = false;
    answer["message"] = "Id are required!";
    return answer;
  }
  const std::vector<std::string> keys = split_keys(segment);
  std::vector<Value> bound(keys.begin(), keys.end());
  ProfileModel::delete_by_ids(bound);

  Value deleted_ids = Value::array();
  for (const auto& key : keys) deleted_ids.push_back(key);
  Value message = Value::object();
  message["deleted_ids"] = deleted_ids;
  // Queued before the files go, so other pages drop the rows without waiting for the disk.
  WSBroadcaster::add_action_message("DELETED_PROFILES", message);
  history::delete_profile_points(keys);
  // A later profile may take a deleted one's key: it must not inherit that one's reason.
  for (const auto& key : keys) monitor::StatusReasons::forget(key);
  remove_session_files(keys);
  remove_browser_folders(keys);

  Value answer = Value::object();
  answer["success"] = true;
  answer["deleted_ids"] = std::move(deleted_ids);
  return answer;
}

}  // namespace kiosdeck::webhandlers
