#pragma once
#include <filesystem>

#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET / : the application page, main.html of the html folder, read on a worker every time
// (line ends as single line feeds), text/html in UTF-8, without a caching header.
class MainHandler : public BaseHandler {
 public:
  explicit MainHandler(std::filesystem::path html_path);

 private:
  void get(const ExchangePtr& exchange);

  std::filesystem::path html_path_;
};

}  // namespace kiosdeck::webhandlers
