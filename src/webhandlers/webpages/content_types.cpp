/*
 * Maps a file's extension to a Content-Type through a fixed table that is searched in order. The
 * extension is lowercased first, so .PNG and .png match alike. Text types carry a UTF-8 charset;
 * the other types carry none.
 */
#include "webhandlers/webpages/content_types.h"

#include <array>
#include <string>
#include <utility>

#include "helpers/ascii.h"

namespace kiosdeck::webhandlers {

std::string_view content_type_for(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kTypes{{
      {".html", "text/html; charset=UTF-8"},
      {".htm", "text/html; charset=UTF-8"},
      {".css", "text/css; charset=UTF-8"},
      {".js", "text/javascript; charset=UTF-8"},
      {".mjs", "text/javascript; charset=UTF-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=UTF-8"},
      {".xml", "application/xml"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".eot", "application/vnd.ms-fontobject"},
      {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
      {".pdf", "application/pdf"},
      {".zip", "application/zip"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".wasm", "application/wasm"},
  }};
  // extension() keeps the leading dot and gives only the last one, so "archive.tar.gz" gives ".gz"
  // and "README" gives "", which no entry matches.
  const std::string extension = helpers::ascii_lower(file.extension().string());
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  // Any extension not in the table falls back to the generic binary type.
  return "application/octet-stream";
}

}  // namespace kiosdeck::webhandlers
