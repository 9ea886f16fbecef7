#include "webhandlers/webpages/static_file_handler.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "httpserver/response.h"
#include "webhandlers/webpages/content_types.h"
#include "webhandlers/webpages/static_file.h"

namespace kiosdeck::webhandlers {

namespace fs = std::filesystem;
using httpserver::Response;

namespace {

std::time_t to_time_t(fs::file_time_type when) {
  return std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(fs::file_time_type::clock::to_sys(when)));
}

std::string read_bytes(const fs::path& file, std::uint64_t first, std::uint64_t count) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + file.string());
  std::string data(count, '\0');
  in.seekg(static_cast<std::streamoff>(first));
  in.read(data.data(), static_cast<std::streamsize>(count));
  if (static_cast<std::uint64_t>(in.gcount()) != count) throw std::runtime_error("cannot read " + file.string());
  return data;
}

}  // namespace

StaticFileHandler::StaticFileHandler(fs::path root, std::string default_filename)
    : default_filename_(std::move(default_filename)) {
  std::error_code ec;
  root_real_ = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) root_real_ = fs::absolute(root).lexically_normal();
}

void StaticFileHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [self = shared_from_this(), this](const httpserver::Request& request) {
    return serve(request, true);
  });
}

void StaticFileHandler::head(const ExchangePtr& exchange) {
  run_in_executor(exchange, [self = shared_from_this(), this](const httpserver::Request& request) {
    return serve(request, false);
  });
}

Response StaticFileHandler::serve(const httpserver::Request& request, bool include_body) const {
  const std::string relative = request.args.empty() ? std::string() : request.args.front();
  const auto target = resolve_static_path(root_real_, relative, request.path, default_filename_);
  switch (target.kind) {
    case StaticTarget::Kind::forbidden: return httpserver::error_page(403);
    case StaticTarget::Kind::not_found: return httpserver::error_page(404);
    case StaticTarget::Kind::redirect: {
      Response redirect;
      redirect.status = 301;
      redirect.headers.set("Location", target.location);
      return redirect;
    }
    case StaticTarget::Kind::file: break;
  }

  std::error_code ec;
  const std::uint64_t size = fs::file_size(target.file, ec);
  const auto modified = fs::last_write_time(target.file, ec);
  if (ec) return httpserver::error_page(404);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  const std::time_t modified_seconds = to_time_t(modified);
  const std::string etag = fmt::format("\"{:x}-{:x}\"", size, static_cast<std::uint64_t>(nanos));
  const std::string last_modified = http_date(modified_seconds);

  Response response;
  response.headers.set("Content-Type", std::string(content_type_for(target.file)));
  response.headers.set("Accept-Ranges", "bytes");
  response.headers.set("ETag", etag);
  response.headers.set("Last-Modified", last_modified);

  const auto& headers = request.headers;
  bool not_modified = false;
  if (const auto inm = headers.get("If-None-Match")) {
    not_modified = etag_matches(*inm, etag);
  } else if (const auto ims = headers.get("If-Modified-Since")) {
    const auto since = parse_http_date(*ims);
    not_modified = since && modified_seconds <= *since;
  }
  if (not_modified) {
    response.status = 304;
    response.headers.erase("Content-Type");
    set_extra_headers(target.file, response);
    return response;
  }

  ByteRange range;
  if (const auto range_header = headers.get("Range")) {
    bool range_applies = true;
    if (const auto if_range = headers.get("If-Range")) range_applies = (*if_range == etag || *if_range == last_modified);
    if (range_applies) range = parse_byte_range(*range_header, size);
  }
  std::uint64_t first = 0;
  std::uint64_t count = size;
  if (range.kind == ByteRange::Kind::unsatisfiable) {
    Response refused = httpserver::error_page(416);
    refused.headers.set("Content-Range", fmt::format("bytes */{}", size));
    return refused;
  }
  if (range.kind == ByteRange::Kind::partial) {
    response.status = 206;
    first = range.first;
    count = range.last - range.first + 1;
    response.headers.set("Content-Range", fmt::format("bytes {}-{}/{}", range.first, range.last, size));
  }
  set_extra_headers(target.file, response);
  if (include_body) {
    response.body = read_bytes(target.file, first, count);
  } else {
    response.headers.set("Content-Length", std::to_string(count));
  }
  return response;
}

}  // namespace kiosdeck::webhandlers
