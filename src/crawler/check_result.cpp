/*
 * Writes a CheckResult as JSON by hand, so the keys keep a fixed order: each cell goes through
 * append_cell_json, and LoginKey's two texts are quoted only when present.
 */
#include "crawler/check_result.h"

#include "helpers/json_output.h"

namespace kiosdeck::crawler {

CheckResult make_default_result() { return CheckResult{}; }

std::string check_result_json(const CheckResult& result) {
  std::string out = "{\"Loggenin\": ";
  helpers::append_cell_json(result.Loggenin, out);
  // Each key literal carries its leading comma, since Loggenin is always written first.
  const std::pair<const char*, const helpers::Cell*> fields[] = {
      {", \"StoreName\": ", &result.StoreName},     {", \"NotifOrderPending\": ", &result.NotifOrderPending},
      {", \"NotifChat\": ", &result.NotifChat},     {", \"NotifComment\": ", &result.NotifComment},
      {", \"Saldo\": ", &result.Saldo},
  };
  for (const auto& [key, cell] : fields) {
    out += key;
    helpers::append_cell_json(*cell, out);
  }
  out += ", \"LastUpdate\": ";
  helpers::append_cell_json(result.LastUpdate, out);
  if (result.login_key) {
    out += ", \"LoginKey\": [";
    helpers::json_quote_to((*result.login_key)[0], out);
    out += ", ";
    helpers::json_quote_to((*result.login_key)[1], out);
    out += ']';
  }
  out += '}';
  return out;
}

}  // namespace kiosdeck::crawler
