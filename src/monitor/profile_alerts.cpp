#include "monitor/profile_alerts.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

namespace kiosdeck::monitor {
namespace {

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
  if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
  return number;
}

}  // namespace

std::vector<std::string_view> risen_counter_labels(const nlohmann::ordered_json& stored,
                                                   const nlohmann::ordered_json& checked) {
  std::vector<std::string_view> labels;
  for (const auto& [field, label] : ALERT_LABELS) {
    const std::string key(field);
    if (!stored.contains(key) || !checked.contains(key)) continue;
    const auto before = as_number(stored[key]);
    const auto now = as_number(checked[key]);
    if (before && now && *now > *before) labels.push_back(label);
  }
  return labels;
}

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
  return value.dump();
}

}  // namespace kiosdeck::monitor
