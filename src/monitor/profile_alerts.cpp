/*
 * Compares a profile's stored notification counters with freshly checked ones and builds the alert
 * text for the counters that rose. An as_number overload turns each value, from JSON or from a
 * table cell, into an optional double. Both risen_counter_labels overloads fill a before array and
 * a now array, indexed like ALERT_LABELS, and pass them to risen.
 */
#include "monitor/profile_alerts.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

namespace kiosdeck::monitor {
namespace {

// An index here is the same index in Counters, so the three positional values built in the Profile
// overload must stay in this order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> ALERT_LABELS = {{
    {"NotifOrderPending", "Pesanan Baru"},
    {"NotifChat", "Chat Baru"},
    {"NotifComment", "Diskusi Baru"},
}};

std::optional<double> as_number(const nlohmann::ordered_json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (!value.is_string()) return std::nullopt;
  // The table may hand back a counter as text when it was written as one.
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(text.c_str(), &end);
  // The whole text must be a number: "12" gives 12, while "12x" stops short of the end. That case,
  // and an out-of-range value that sets errno, both give nullopt.
  if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
  return number;
}

std::optional<double> as_number(const helpers::Cell& cell) {
  if (const auto* number = std::get_if<std::int64_t>(&cell)) return static_cast<double>(*number);
  if (const auto* real = std::get_if<double>(&cell)) return *real;
  if (const auto* truth = std::get_if<bool>(&cell)) return *truth ? 1.0 : 0.0;
  return as_number(nlohmann::ordered_json(std::get<std::string>(cell)));
}

using Counters = std::array<std::optional<double>, ALERT_LABELS.size()>;

std::vector<std::string_view> risen(const Counters& before, const Counters& now) {
  std::vector<std::string_view> labels;
  for (std::size_t i = 0; i < ALERT_LABELS.size(); ++i)
    if (before[i] && now[i] && *now[i] > *before[i]) labels.push_back(ALERT_LABELS[i].second);
  return labels;
}

}  // namespace

std::vector<std::string_view> risen_counter_labels(const nlohmann::ordered_json& stored,
                                                   const nlohmann::ordered_json& checked) {
  Counters before;
  Counters now;
  for (std::size_t i = 0; i < ALERT_LABELS.size(); ++i) {
    const std::string key(ALERT_LABELS[i].first);
    // A side that lacks the counter is not compared.
    if (!stored.contains(key) || !checked.contains(key)) continue;
    before[i] = as_number(stored[key]);
    now[i] = as_number(checked[key]);
  }
  return risen(before, now);
}

std::vector<std::string_view> risen_counter_labels(const database::Profile& stored, const crawler::CheckResult& checked) {
  return risen({as_number(stored.NotifOrderPending), as_number(stored.NotifChat), as_number(stored.NotifComment)},
               {as_number(checked.NotifOrderPending), as_number(checked.NotifChat), as_number(checked.NotifComment)});
}

// An empty list of labels still gives the prefix, ending in ": ".
std::string alert_text(std::string_view profile_name, const std::vector<std::string_view>& labels) {
  std::string text = "Notifikasi Profile ";
  text += profile_name;
  text += ": ";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) text += ", ";
    text += labels[i];
  }
  return text;
}

std::string value_text(const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  // A number 5 gives "5", and null gives "null".
  return value.dump();
}

}  // namespace kiosdeck::monitor
