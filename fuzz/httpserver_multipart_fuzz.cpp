// Feeds arbitrary bodies to the multipart/form-data reader used by the spreadsheet upload: it must
// return a form or nothing, and every part it returns must lie inside the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "httpserver/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kiosdeck::httpserver;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line stands for the Content-Type header, the rest for the body.
  const auto eol = input.find('\n');
  const std::string_view content_type = input.substr(0, eol);
  const std::string_view body = eol == std::string_view::npos ? std::string_view{} : input.substr(eol + 1);
  const auto form = parse_form_upload(content_type, body);
  if (form) {
    for (const auto& [name, file] : form->files) {
      if (file.body.size() > body.size() || name.size() > body.size()) std::abort();
    }
    for (const auto& [name, value] : form->arguments) {
      if (value.size() > body.size()) std::abort();
    }
  }
  (void)parse_multipart_form_data("B", input);
  return 0;
}
