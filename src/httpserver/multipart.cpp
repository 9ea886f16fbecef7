/*
 * Parses multipart/form-data bodies. multipart_boundary reads the boundary from a Content-Type
 * value, and parse_multipart_form_data splits the body at CRLF-plus-delimiter lines into parts.
 * Each part's Content-Disposition and Content-Type are read; parts with a filename go to files,
 * the rest to arguments. parse_form_upload chains the two, and a malformed part makes the whole
 * result nullopt.
 */
#include "httpserver/multipart.h"

#include "httpserver/headers.h"

namespace kiosdeck::httpserver {
namespace {

// Strips spaces and tabs at both ends and a trailing CR, as left at the end of header lines.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// "form-data; name=\"a\"; filename=\"b.xlsx\"" -> value and parameters.
struct HeaderValue {
  std::string_view value;
  std::vector<std::pair<std::string, std::string>> params;
  const std::string* param(std::string_view key) const {
    for (const auto& [k, v] : params) {
      if (iequals(k, key)) return &v;
    }
    return nullptr;
  }
};

// Splits at semicolons outside double quotes. The first piece is the value, and each later
// key=value piece becomes a parameter; pieces without '=' are skipped. For example, form-data;
// name="a"; filename="b.xlsx" gives value form-data with name=a and filename=b.xlsx.
HeaderValue parse_header_value(std::string_view text) {
  HeaderValue result;
  std::size_t i = 0;
  auto next_separator = [&](std::size_t from) {
    bool quoted = false;
    for (std::size_t k = from; k < text.size(); ++k) {
      // A quote preceded by a backslash does not toggle quoting, so a semicolon inside "x\";y"
      // stays in the value.
      if (text[k] == '"' && (k == 0 || text[k - 1] != '\\')) quoted = !quoted;
      if (text[k] == ';' && !quoted) return k;
    }
    return text.size();
  };
  std::size_t end = next_separator(0);
  result.value = trim(text.substr(0, end));
  i = end;
  // i rests on a separator, and start skips it; the loop ends once next_separator reaches the end
  // of the text.
  while (i < text.size()) {
    const std::size_t start = i + 1;
    end = next_separator(start);
    const std::string_view part = trim(text.substr(start, end - start));
    i = end;
    const auto eq = part.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(part.substr(0, eq));
    std::string_view raw = trim(part.substr(eq + 1));
    std::string value;
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
      raw = raw.substr(1, raw.size() - 2);
      for (std::size_t k = 0; k < raw.size(); ++k) {
        if (raw[k] == '\\' && k + 1 < raw.size() && (raw[k + 1] == '"' || raw[k + 1] == '\\')) ++k;
        value += raw[k];
      }
    } else {
      value = std::string(raw);
    }
    result.params.emplace_back(std::string(key), std::move(value));
  }
  return result;
}

}  // namespace

const UploadedFile* FormData::first_file(std::string_view name) const {
  for (const auto& [field, file] : files) {
    if (field == name) return &file;
  }
  return nullptr;
}

const std::string* FormData::first_argument(std::string_view name) const {
  for (const auto& [field, value] : arguments) {
    if (field == name) return &value;
  }
  return nullptr;
}

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  const auto header = parse_header_value(content_type);
  if (!iequals(header.value, "multipart/form-data")) return std::nullopt;
  const std::string* boundary = header.param("boundary");
  // A boundary that is missing, empty or longer than 200 characters yields nullopt.
  if (boundary == nullptr || boundary->empty() || boundary->size() > 200) return std::nullopt;
  return *boundary;
}

std::optional<FormData> parse_multipart_form_data(std::string_view boundary, std::string_view body) {
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + std::string(boundary);
  // The body starts with the delimiter (a preamble is allowed before a CRLF-delimiter).
  std::size_t pos;
  // The body may begin with the delimiter itself; otherwise any preamble ends at the first
  // CRLF-plus-delimiter. Either way, pos lands just after the delimiter.
  if (body.substr(0, delimiter.size()) == delimiter) {
    pos = delimiter.size();
  } else {
    const auto first = body.find("\r\n" + delimiter);
    if (first == std::string_view::npos) return std::nullopt;
    pos = first + 2 + delimiter.size();
  }
  const std::string separator = "\r\n" + delimiter;
  FormData form;
  for (;;) {
    // "--" right after a delimiter closes the form, and anything after it is ignored. A body that
    // is only "--b--" for boundary b gives an empty form.
    if (body.substr(pos, 2) == "--") return form;  // closing delimiter
    // Skip transport padding up to the line end.
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    // The part ends at the next CRLF-plus-delimiter; that CRLF belongs to the delimiter, not the
    // content. A part with no following delimiter makes the whole parse fail.
    const auto next = body.find(separator, pos);
    if (next == std::string_view::npos) return std::nullopt;
    const std::string_view part = body.substr(pos, next - pos);
    pos = next + separator.size();

    const auto blank = part.find("\r\n\r\n");
    std::string_view head;
    std::string_view content;
    // Without a blank line, a part is accepted only when it begins with CRLF, which means an empty
    // header block.
    if (blank == std::string_view::npos) {
      if (part.substr(0, 2) != "\r\n") return std::nullopt;  // no headers at all
      content = part.substr(2);
    } else {
      head = part.substr(0, blank);
      content = part.substr(blank + 4);
    }
    std::optional<HeaderValue> disposition;
    // Used when a part names no Content-Type of its own.
    std::string content_type = "application/unknown";
    while (!head.empty()) {
      const auto eol = head.find("\r\n");
      const std::string_view line = head.substr(0, eol);
      head = eol == std::string_view::npos ? std::string_view{} : head.substr(eol + 2);
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const auto name = trim(line.substr(0, colon));
      const auto value = trim(line.substr(colon + 1));
      // A later Content-Disposition line replaces an earlier one.
      if (iequals(name, "Content-Disposition")) disposition = parse_header_value(value);
      if (iequals(name, "Content-Type")) content_type = std::string(value);
    }
    if (!disposition || !iequals(disposition->value, "form-data")) return std::nullopt;
    const std::string* name = disposition->param("name");
    if (name == nullptr) return std::nullopt;
    // Any filename parameter makes the part a file, even an empty one.
    if (const std::string* filename = disposition->param("filename")) {
      form.files.emplace_back(*name, UploadedFile{*filename, content_type, std::string(content)});
    } else {
      form.arguments.emplace_back(*name, std::string(content));
    }
  }
}

std::optional<FormData> parse_form_upload(std::string_view content_type, std::string_view body) {
  const auto boundary = multipart_boundary(content_type);
  if (!boundary) return std::nullopt;
  return parse_multipart_form_data(*boundary, body);
}

}  // namespace kiosdeck::httpserver
