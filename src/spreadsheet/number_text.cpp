#include "spreadsheet/number_text.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace kiosdeck::spreadsheet {
namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Above this a double no longer holds every whole number, so its digits would be invented.
constexpr double kExactWholeLimit = 9007199254740992.0;  // 2^53

}  // namespace

std::optional<double> parse_number(std::string_view lexical) {
  std::string_view text = trim(lexical);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // from_chars would also take "inf" and "nan", which are not numbers of a cell.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::string> number_text(std::string_view lexical) {
  std::string_view text = trim(lexical);
  // A whole number written as digits keeps them all, however many.
  bool negative = false;
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (all_digits(digits)) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits == "0") return std::string("0");
    return negative ? fmt::format("-{}", digits) : std::string(digits);
  }

  const auto value = parse_number(text);
  if (!value) return std::nullopt;
  if (*value == 0) return std::string("0");
  if (std::trunc(*value) == *value && std::fabs(*value) < kExactWholeLimit) return fmt::format("{:.0f}", *value);
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value);
  return std::string(buffer, result.ptr);
}

std::optional<std::string> date_serial_text(double serial, bool date1904, DateShape shape) {
  using namespace std::chrono;
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return std::nullopt;

  auto day_count = static_cast<std::int64_t>(std::floor(serial));
  auto seconds = static_cast<std::int64_t>(std::llround((serial - std::floor(serial)) * 86400.0));
  if (seconds >= 86400) {
    ++day_count;
    seconds -= 86400;
  }
  if (shape == DateShape::time && day_count == 0)
    return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
  if (!date1904 && day_count == 0) return std::nullopt;  // day 0 of the 1900 system is no date

  sys_days base;
  if (date1904) {
    base = sys_days{year{1904} / January / 1};
  } else if (day_count < 60) {
    base = sys_days{year{1899} / December / 31};
  } else {
    // The 1900 system counts a 29 February 1900; from serial 61 on, days are one ahead of the
    // calendar. Serial 60 itself shows as the last day of that February.
    base = sys_days{year{1899} / December / 30};
  }
  const year_month_day date{base + days{day_count}};
  if (date.year() > year{9999}) return std::nullopt;
  const std::string day_text =
      fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  if (seconds == 0 && shape == DateShape::date) return day_text;
  return fmt::format("{}T{:02}:{:02}:{:02}", day_text, seconds / 3600, seconds / 60 % 60, seconds % 60);
}

}  // namespace kiosdeck::spreadsheet
