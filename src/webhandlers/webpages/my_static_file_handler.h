#pragma once
#include <filesystem>

#include "webhandlers/webpages/static_file_handler.h"

namespace kiosdeck::webhandlers {

// The html folder's files for every path no API route takes. Browsers must always ask again,
// so an updated interface shows at the next load.
class MyStaticFileHandler : public StaticFileHandler {
 public:
  static constexpr const char* CACHE_CONTROL = "no-store, no-cache, must-revalidate, max-age=0";

  explicit MyStaticFileHandler(std::filesystem::path html_path, std::string default_filename = "index.html")
      : StaticFileHandler(std::move(html_path), std::move(default_filename)) {}

 protected:
  void set_extra_headers(const std::filesystem::path& file, httpserver::Response& response) const override;
};

}  // namespace kiosdeck::webhandlers
