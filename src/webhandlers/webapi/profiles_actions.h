#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "database/row.h"

namespace kiosdeck::webhandlers {

// The work behind /api/profiles, run on a request worker. Each database step is a scope of its
// own; nothing is kept between calls. `key` is the path segment as text: a text of digits matches
// the integer key, anything else (a comma, empty) matches no row.
//
// Every failure that the API does not answer itself (a body that is not a JSON object, a null
// column, a password the cipher refuses, a database that stays locked) is thrown before anything
// is stored or any live message is queued.

// All rows, ascending Id.
database::Value list_profiles();
// The row, or null.
database::Value find_profile(std::string_view key);

// Creates a profile from a JSON body; queues INSERTED_PROFILE and returns the row as stored.
database::Value create_profile(std::string_view body);

// Changes the columns the body gives on the row `key` (an Id in the body is replaced by `key`);
// queues UPDATED_PROFILE with the row read back, or null when `key` names no row, and returns it.
database::Value edit_profile(std::string_view key, std::string_view body);

// DELETE: {"success": false, "message": "Id are required!"} for an empty segment; otherwise
// deletes every row named in the comma-separated segment in one statement, queues
// DELETED_PROFILES, removes the profiles' session files and returns
// {"success": true, "deleted_ids": [...]} with the key texts as given.
database::Value delete_profiles(std::string_view segment);

// The segment split at every comma, order and empty pieces kept ("3,7" -> "3", "7").
std::vector<std::string> split_keys(std::string_view segment);

}  // namespace kiosdeck::webhandlers
