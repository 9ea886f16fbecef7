#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "crawler/check_result.h"
#include "database/profile.h"

namespace kiosdeck::monitor {

// The labels of the counters that rose from `stored` (a profile row) to `checked` (a check
// result), in the order Pesanan Baru, Chat Baru, Diskusi Baru. Values are compared as numbers,
// the failure codes -1 and -2 included, so a counter read again after a failed request counts as
// risen. A value that is not a number on either side is not compared.
std::vector<std::string_view> risen_counter_labels(const nlohmann::ordered_json& stored,
                                                   const nlohmann::ordered_json& checked);

// The same for a stored profile and the result of its check.
std::vector<std::string_view> risen_counter_labels(const database::Profile& stored, const crawler::CheckResult& checked);

// "Notifikasi Profile <name>: <labels joined by ", ">".
std::string alert_text(std::string_view profile_name, const std::vector<std::string_view>& labels);

// A value as the log and the alert show it: a text as it is, anything else as JSON.
std::string value_text(const nlohmann::ordered_json& value);

}  // namespace kiosdeck::monitor
