#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "pcookies/session_cookie.h"

namespace kiosdeck::pcookies {

// The JSON form of a cookie record: what the browser driver reports and takes, and what the profile
// command that shows the cookies answers with. The one place where a record and JSON meet; every key
// keeps its place and every value its kind both ways.

// Throws CookieFileWriteError for anything but an object, and for binary values.
SessionCookie cookie_from_json(const nlohmann::ordered_json& object);
CookieList cookies_from_json(const nlohmann::ordered_json& array);  // each item as above

nlohmann::ordered_json cookie_to_json(const SessionCookie& cookie);
nlohmann::ordered_json cookies_to_json(const CookieList& cookies);  // an array

// A value as JSON text, for log lines that show a field which is not a text.
std::string json_text(const CookieValue& value);

}  // namespace kiosdeck::pcookies
