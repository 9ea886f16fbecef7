#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiosdeck::httpserver {

struct UploadedFile {
  std::string filename;
  std::string content_type;  // "application/unknown" when the part names none
  std::string body;
};

// The fields of a multipart/form-data body, in body order.
struct FormData {
  std::vector<std::pair<std::string, std::string>> arguments;  // parts without a file name
  std::vector<std::pair<std::string, UploadedFile>> files;     // parts with a file name

  // The first file of field `name`, or null.
  const UploadedFile* first_file(std::string_view name) const;
  const std::string* first_argument(std::string_view name) const;
};

// The boundary of a "multipart/form-data; boundary=..." content type (quotes removed), or
// nothing when the type is another one or names no boundary.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// Parses a multipart/form-data body. Nothing when the body is not one: no opening boundary,
// no closing one, a part without its blank line, or a part without a form-data name.
// Parts are taken as bytes; nothing is decoded but the header parameters' quotes.
std::optional<FormData> parse_multipart_form_data(std::string_view boundary, std::string_view body);

// Both steps for a request: nothing when the content type is not multipart/form-data.
std::optional<FormData> parse_form_upload(std::string_view content_type, std::string_view body);

}  // namespace kiosdeck::httpserver
