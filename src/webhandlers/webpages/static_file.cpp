/*
 * Provides the helpers behind static file serving: resolving a path confined to a canonical root,
 * parsing a single Range header, formatting and parsing IMF-fixdate times, and comparing
 * If-None-Match tags. resolve_static_path checks containment twice. The first check is lexical and
 * runs before the disk is touched; the second runs on the canonical path, so symbolic links cannot
 * lead outside the root. The range, date and tag functions only read their arguments and return
 * plain values.
 */
#include "webhandlers/webpages/static_file.h"

#include <array>
#include <charconv>
#include <system_error>

#include "helpers/text.h"

namespace kiosdeck::webhandlers {

namespace fs = std::filesystem;

namespace {

// Compares path components one by one, and path must begin with every component of root. With root
// /srv/html, the path /srv/html/a.css passes, while /srv/htmlx fails because "htmlx" is not
// "html".
bool is_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the trailing "" of a root written with a final slash
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Accepts only decimal digits that fill the whole text. "12a", "-1", " 1", "" and values above
// 2^64-1 all give nothing.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

constexpr std::array<std::string_view, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

StaticTarget resolve_static_path(const fs::path& root_real, std::string_view relative,
                                 std::string_view request_path, std::string_view default_filename) {
  StaticTarget target;
  // A name with an embedded NUL cannot exist on disk, so it is answered as not found.
  if (relative.find('\0') != std::string_view::npos) return target;  // not_found
  const fs::path rel(relative);
  // Joining an absolute or drive-qualified path with / would replace root_real instead of
  // appending to it.
  if (rel.is_absolute() || rel.has_root_name()) {
    target.kind = StaticTarget::Kind::forbidden;
    return target;
  }
  // Normalising folds ".." away, so "a/../../etc" becomes a path outside the root and is caught by
  // the next check.
  const fs::path candidate = (root_real / rel).lexically_normal();
  if (!is_within(candidate, root_real)) {
    target.kind = StaticTarget::Kind::forbidden;
    return target;
  }
  std::error_code ec;
  // exists follows links, so a dangling link counts as missing. Passing ec keeps filesystem errors
  // from throwing.
  if (!fs::exists(candidate, ec)) return target;  // also a link pointing nowhere
  fs::path real = fs::canonical(candidate, ec);
  if (ec) return target;
  // The canonical path resolves every link, so a link inside the root that points outside fails
  // here.
  if (!is_within(real, root_real)) {
    target.kind = StaticTarget::Kind::forbidden;
    return target;
  }
  // lookup keeps the unresolved path, so a later stat of it notices a link that was re-pointed.
  target.lookup = candidate;
  if (fs::is_directory(real, ec)) {
    // A folder reached without a trailing slash is redirected: the request path /docs gives the
    // location /docs/.
    if (request_path.empty() || request_path.back() != '/') {
      // "//host" would send the browser to another site: keep one leading slash.
      std::string location(request_path);
      while (location.size() > 1 && location[0] == '/' && location[1] == '/') location.erase(0, 1);
      // A request path that does not start with a slash gets one, so "docs" also leads to
      // "/docs/".
      if (location.empty() || location[0] != '/') location.insert(location.begin(), '/');
      target.kind = StaticTarget::Kind::redirect;
      target.location = location + "/";
      return target;
    }
    // The index name is joined to the canonical folder for the checks and to the unresolved folder
    // for lookup. The index must pass the same containment test as the folder.
    const fs::path index = real / fs::path(default_filename);
    target.lookup = candidate / fs::path(default_filename);
    if (!fs::exists(index, ec)) return target;
    real = fs::canonical(index, ec);
    if (ec) return target;
    if (!is_within(real, root_real)) {
      target.kind = StaticTarget::Kind::forbidden;
      return target;
    }
  }
  // Devices, sockets and an index name that is itself a folder all end up here as forbidden.
  if (!fs::is_regular_file(real, ec)) {
    target.kind = StaticTarget::Kind::forbidden;
    return target;
  }
  target.kind = StaticTarget::Kind::file;
  target.file = std::move(real);
  return target;
}

// Malformed headers leave kind as whole, so the full file is served. Only a well-formed range that
// cannot be met is unsatisfiable.
ByteRange parse_byte_range(std::string_view header, std::uint64_t size) {
  ByteRange range;
  header = helpers::trim_blanks(header);
  constexpr std::string_view prefix = "bytes=";
  if (header.substr(0, prefix.size()) != prefix) return range;
  const std::string_view range_text = helpers::trim_blanks(header.substr(prefix.size()));
  if (range_text.find(',') != std::string_view::npos) return range;
  const auto dash = range_text.find('-');
  if (dash == std::string_view::npos) return range;
  const std::string_view first_text = helpers::trim_blanks(range_text.substr(0, dash));
  const std::string_view last_text = helpers::trim_blanks(range_text.substr(dash + 1));
  // The suffix form bytes=-N asks for the last N bytes. With size 1000, N 200 gives 800..999, and
  // N 5000 gives 0..999.
  if (first_text.empty()) {
    const auto suffix = parse_u64(last_text);
    if (!suffix) return range;
    // bytes=-0, or any suffix on an empty file, leaves no byte to send.
    if (*suffix == 0 || size == 0) {
      range.kind = ByteRange::Kind::unsatisfiable;
      return range;
    }
    range.kind = ByteRange::Kind::partial;
    range.first = *suffix >= size ? 0 : size - *suffix;
    range.last = size - 1;
    return range;
  }
  const auto first = parse_u64(first_text);
  if (!first) return range;
  std::optional<std::uint64_t> last;
  if (!last_text.empty()) {
    last = parse_u64(last_text);
    // A last below first makes the header invalid, and an invalid header is ignored instead of
    // refused.
    if (!last || *last < *first) return range;  // invalid: ignored
  }
  // The open form bytes=N- runs to the end of the file, and a last past the end is clamped: size
  // 100 with bytes=90-500 gives 90..99.
  if (*first >= size) {
    range.kind = ByteRange::Kind::unsatisfiable;
    return range;
  }
  range.kind = ByteRange::Kind::partial;
  range.first = *first;
  range.last = (!last || *last >= size) ? size - 1 : *last;
  return range;
}

std::string http_date(std::time_t when) {
  std::tm tm{};
  // gmtime_r splits the time into UTC fields, and the weekday and month fields index the name
  // tables.
  gmtime_r(&when, &tm);
  char buffer[40];
  // With a four-digit year the fixed format gives 29 characters, which fits well inside the
  // 40-byte buffer.
  const int n = std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                              kDays[static_cast<std::size_t>(tm.tm_wday)].data(), tm.tm_mday,
                              kMonths[static_cast<std::size_t>(tm.tm_mon)].data(), tm.tm_year + 1900, tm.tm_hour,
                              tm.tm_min, tm.tm_sec);
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::optional<std::time_t> parse_http_date(std::string_view text) {
  text = helpers::trim_blanks(text);
  // "Sun, 06 Nov 1994 08:49:37 GMT": 29 characters.
  if (text.size() != 29 || text[3] != ',' || text[4] != ' ' || text.substr(26) != "GMT") return std::nullopt;
  // Each number must fill its slot exactly, so a space in " 6" fails.
  auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
    int value = 0;
    const auto piece = text.substr(at, length);
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    return value;
  };
  const auto day = number(5, 2);
  const auto year = number(12, 4);
  const auto hour = number(17, 2);
  const auto minute = number(20, 2);
  const auto second = number(23, 2);
  // The separators are checked at their fixed positions; the hour, for example, sits at offsets 17
  // to 18, with a colon at 19.
  if (!day || !year || !hour || !minute || !second || text[16] != ' ' || text[19] != ':' || text[22] != ':') {
    return std::nullopt;
  }
  int month = -1;
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    // Month names match case-sensitively. The weekday name is not checked.
    if (text.substr(8, 3) == kMonths[m]) month = static_cast<int>(m);
  }
  // A second of 60 admits a leap second. A day of 31 is accepted for every month, and timegm
  // normalises it, so 31 Feb reads as early March.
  if (month < 0 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  std::tm tm{};
  tm.tm_year = *year - 1900;
  tm.tm_mon = month;
  tm.tm_mday = *day;
  tm.tm_hour = *hour;
  tm.tm_min = *minute;
  tm.tm_sec = *second;
  return timegm(&tm);
}

// Splits If-None-Match at commas and compares each tag with W/ stripped from both sides, so
// W/"abc" matches "abc"; a tag of "*" matches any etag.
bool etag_matches(std::string_view if_none_match, std::string_view etag) {
  auto strip_weak = [](std::string_view tag) {
    tag = helpers::trim_blanks(tag);
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    return tag;
  };
  const std::string_view wanted = strip_weak(etag);
  while (!if_none_match.empty()) {
    const auto comma = if_none_match.find(',');
    const std::string_view tag = helpers::trim_blanks(if_none_match.substr(0, comma));
    // The loop steps past the comma before comparing, so it ends after the last tag.
    if_none_match = comma == std::string_view::npos ? std::string_view{} : if_none_match.substr(comma + 1);
    if (tag == "*" || strip_weak(tag) == wanted) return true;
  }
  return false;
}

}  // namespace kiosdeck::webhandlers
