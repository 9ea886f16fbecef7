#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "crawler/json_fields.h"

namespace kiosdeck::crawler {

// The statement of Bukalapak's home page that hands the signed-in account to its scripts, and the JSON
// object that carries the REST API's access token. Each backslash makes the next character plain. Their
// first match is found with literal searches that read the page once, whatever it holds.
inline constexpr std::string_view BUKALAPAK_USER_PATTERN = R"(var USER=JSON\.parse\(atob\(\'(.*)'\)\))";
inline constexpr std::string_view BUKALAPAK_TOKEN_PATTERN = R"({\"access_token\":\"(.*)\",\"created_at\":)";

// The home page holds no readable account object.
class BukalapakPageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text between the quotes of the atob call in the first match of BUKALAPAK_USER_PATTERN: greedy
// within one line, so it runs to the last "'))" on that line. nullopt when the page has no match.
std::optional<std::string_view> find_user_capture(std::string_view page);

// The account object: the capture decoded as Base64, the bytes parsed as UTF-8 JSON text, which must
// be an object holding "name" and "id", the name null, a text, a number or true/false. BukalapakPageError
// or FieldError otherwise.
Json find_user_object(std::string_view page);

// The capture of the first match of BUKALAPAK_TOKEN_PATTERN (greedy within one line); empty when the
// page has none.
std::string find_access_token(std::string_view page);

}  // namespace kiosdeck::crawler
