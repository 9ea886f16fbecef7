/*
 * Turns a check's outcome into what the profile page shows. Each StatusReason maps through one
 * table to its key and Indonesian sentence, and reason_of_result picks a reason from a check's
 * Loggenin code. The masking functions shorten an account name so the foreign-account sentence can
 * name it without giving it away. ProfileStatusReason::to_json joins reason, sentence and masked
 * account for the page.
 */
#include "monitor/status_reason.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

namespace kiosdeck::monitor {
namespace {

constexpr std::string_view ELLIPSIS = "\u2026";

struct ReasonWords {
  StatusReason reason;
  std::string_view key;
  std::string_view text;
};

// The one mapping from a reason to what the page reads.
constexpr std::array<ReasonWords, 8> WORDS = {{
    {StatusReason::logged_in, "logged_in", "Sesi diterima marketplace."},
    {StatusReason::never_opened, "never_opened", "Belum pernah login di sini: buka profil lalu login, atau pakai login otomatis."},
    {StatusReason::refused, "refused", "Sesi kedaluwarsa atau ditolak marketplace: login ulang."},
    {StatusReason::foreign_account, "foreign_account", "Sesi dihapus: akun yang login ({}) bukan nama pengguna profil ini."},
    {StatusReason::unreachable, "unreachable", "Marketplace tidak bisa dihubungi: periksa koneksi internet."},
    {StatusReason::unreadable, "unreadable", "Jawaban marketplace tidak terbaca: coba cek lagi nanti."},
    {StatusReason::unknown_type, "unknown_type", "Marketplace profil ini tidak dikenal: ubah profil."},
    {StatusReason::check_failed, "check_failed", "Pengecekan gagal sebelum menghubungi marketplace."},
}};

// Every StatusReason enumerator has a row in WORDS, so the search finds one; a new reason needs
// its row here before it is used.
const ReasonWords& words_of(StatusReason reason) {
  return *std::find_if(WORDS.begin(), WORDS.end(), [&](const auto& w) { return w.reason == reason; });
}

// The first character of a UTF-8 text, whole (never half of a multi-byte character).
std::string_view first_character(std::string_view text) {
  if (text.empty()) return text;
  // Counts the lead byte, then each continuation byte (10xxxxxx) after it: "é" as C3 A9 gives
  // length 2.
  std::size_t length = 1;
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
  return text.substr(0, length);
}

bool is_phone_like(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ' || c == '(' || c == ')';
  });
}

bool all_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string_view reason_key(StatusReason reason) { return words_of(reason).key; }

std::string reason_text(StatusReason reason, std::string_view masked) {
  const auto& words = words_of(reason);
  // Only the foreign_account sentence holds a {} placeholder; the others are returned unformatted.
  if (reason != StatusReason::foreign_account) return std::string(words.text);
  // The text is not a literal, hence fmt::runtime. An empty masked account falls back to a fixed
  // phrase.
  return fmt::format(fmt::runtime(words.text), masked.empty() ? std::string("akun lain") : std::string(masked));
}

StatusReason reason_of_result(const crawler::CheckResult& result) {
  // Every code other than these three, unknown ones included, reads as refused.
  switch (result.Loggenin) {
    case crawler::LOGGED_IN:
      return StatusReason::logged_in;
    case crawler::UNREADABLE:
      return StatusReason::unreadable;
    case crawler::TRANSPORT_FAILURE:
      return StatusReason::unreachable;
    default:
      return StatusReason::refused;
  }
}

std::string masked_account(std::string_view account) {
  if (account.empty()) return {};
  // "0812-3456-7890" keeps the digits "081234567890" (12 ≥ 8) and gives "0812…890". Fewer than
  // eight digits fall through to the rules below.
  if (is_phone_like(account)) {
    std::string digits;
    for (char c : account)
      if (c >= '0' && c <= '9') digits += c;
    if (digits.size() >= 8) return digits.substr(0, 4) + std::string(ELLIPSIS) + digits.substr(digits.size() - 3);
  }
  const auto at = account.rfind('@');
  if (at != std::string_view::npos && at >= 3 && all_ascii(account.substr(0, at)))
    return std::string(account.substr(0, 2)) + std::string(ELLIPSIS) + std::string(account.substr(at));
  return std::string(first_character(account)) + std::string(ELLIPSIS);
}

std::string masked_login_key(const crawler::LoginKey& login_key) {
  // The check writes an absent value as the word none.
  auto text_at = [&](std::size_t i) { return login_key[i] == "none" ? std::string() : login_key[i]; };
  // Index 1 is the telephone, preferred over the e-mail at index 0; "none" counts as absent, so it
  // is never masked as "n…".
  const std::string phone = text_at(1);
  if (!phone.empty()) return masked_account(phone);
  return masked_account(text_at(0));
}

std::string masked_login_key(const nlohmann::ordered_json& login_key) {
  if (!login_key.is_array()) return {};
  crawler::LoginKey texts;
  // Copies at most as many entries as a LoginKey holds; entries that are not texts stay empty.
  for (std::size_t i = 0; i < texts.size() && i < login_key.size(); ++i)
    if (login_key[i].is_string()) texts[i] = login_key[i].get<std::string>();
  return masked_login_key(texts);
}

nlohmann::ordered_json ProfileStatusReason::to_json(const nlohmann::ordered_json& id) const {
  nlohmann::ordered_json out;
  out["Id"] = id;
  out["reason"] = std::string(reason_key(reason));
  out["text"] = reason_text(reason, account);
  // The page reads null, not an empty text, when no account is named.
  out["account"] = account.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(account);
  return out;
}

}  // namespace kiosdeck::monitor
