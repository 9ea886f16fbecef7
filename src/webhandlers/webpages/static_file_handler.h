#pragma once
#include <filesystem>
#include <string>

#include "webhandlers/commons/base_handler.h"
#include "webhandlers/webpages/static_file_cache.h"

namespace kiosdeck::webhandlers {

// Serves the files of one folder (GET and HEAD), the route's first argument being the path
// inside it. Work happens on the worker pool. Answers:
// 403 outside the folder (symbolic links included) or not a regular file; 404 missing;
// 301 to add the trailing slash of a folder, whose default file is then served;
// otherwise the file with its content type, ETag and Last-Modified (304 when they match the
// request's validators) and single byte ranges (206, 416 when unsatisfiable).
class StaticFileHandler : public BaseHandler {
 public:
  StaticFileHandler(std::filesystem::path root, std::string default_filename);

  httpserver::Response serve(const httpserver::Request& request, bool include_body) const;

 protected:
  // Called for every file answer (200, 206, 304) before it is sent.
  virtual void set_extra_headers(const std::filesystem::path& /*file*/, httpserver::Response& /*response*/) const {}

 private:
  void get(const ExchangePtr& exchange);
  // Served, but OPTIONS names only GET.
  void head(const ExchangePtr& exchange);

  // The file behind a request, from the cache or freshly resolved; its answer when it is none.
  std::shared_ptr<const CachedFile> locate(const httpserver::Request& request, httpserver::Response& refusal) const;

  std::filesystem::path root_real_;
  std::string default_filename_;
  mutable StaticFileCache cache_;
};

}  // namespace kiosdeck::webhandlers
