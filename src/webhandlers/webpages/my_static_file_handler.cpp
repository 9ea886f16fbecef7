/*
 * Overrides the static handler's extra headers for every file served: Expires is removed and a
 * no-store Cache-Control is set.
 */
#include "webhandlers/webpages/my_static_file_handler.h"

namespace kiosdeck::webhandlers {

void MyStaticFileHandler::set_extra_headers(const std::filesystem::path&, httpserver::Response& response) const {
  response.headers.erase("Expires");
  response.headers.set("Cache-Control", CACHE_CONTROL);
}

}  // namespace kiosdeck::webhandlers
