/*
 * Serves the files under one root folder for GET and HEAD, running each request on the worker
 * executor through serve. locate turns a request into a CachedFile, taking it from the cache under
 * a key made of the relative path and a slash marker, or else resolving the path, reading the
 * file's identity and, for small files, its content. serve then sets the validator headers and
 * answers a matching If-None-Match or If-Modified-Since with 304. It applies a single byte range
 * (206, or 416 when unsatisfiable), and takes the body from the cached content or from disk. HEAD
 * gets the same headers with Content-Length in place of a body.
 */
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

// Opens the file anew on each call, seeks to `first` and reads exactly `count` bytes: for first=10
// and count=5 it returns bytes 10 to 14. A short read, as when the file shrank meanwhile, throws
// rather than returning part of the slice.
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

// The root is resolved to its real form once, so every later resolve_static_path call compares
// against the same canonical folder.
StaticFileHandler::StaticFileHandler(fs::path root, std::string default_filename)
    : default_filename_(std::move(default_filename)) {
  std::error_code ec;
  // The same error code serves both calls; any failure falls back to the absolute, lexically
  // normalised path, which can still throw if even absolute fails.
  root_real_ = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) root_real_ = fs::absolute(root).lexically_normal();
  set_methods({{"GET", entry(&StaticFileHandler::get)}, {"HEAD", entry(&StaticFileHandler::head), Listed::no}});
}

void StaticFileHandler::get(const ExchangePtr& exchange) {
  // Capturing shared_from_this keeps the handler alive until the executor has run the task, since
  // the lambda also uses the raw `this`.
  run_in_executor(exchange, [self = shared_from_this(), this](const httpserver::Request& request) {
    return serve(request, true);
  });
}

void StaticFileHandler::head(const ExchangePtr& exchange) {
  run_in_executor(exchange, [self = shared_from_this(), this](const httpserver::Request& request) {
    return serve(request, false);
  });
}

std::shared_ptr<const CachedFile> StaticFileHandler::locate(const httpserver::Request& request,
                                                           Response& refusal) const {
  // With no route argument the relative path is empty, which stands for the root folder itself.
  const std::string relative = request.args.empty() ? std::string() : request.args.front();
  const bool slash = !request.path.empty() && request.path.back() == '/';
  std::string key = relative;
  key += slash ? '\x01' : '\x02';  // a folder answers differently with and without its slash
  // Only file answers are ever stored, so 403, 404 and 301 are worked out again on every request.
  // For example, "docs" and "docs/" share the relative path but get different keys, so one cannot
  // be answered with the other's result.
  if (auto hit = cache_.find(key)) return hit;

  const auto target = resolve_static_path(root_real_, relative, request.path, default_filename_);
  switch (target.kind) {
    case StaticTarget::Kind::forbidden: refusal = httpserver::error_page(403); return nullptr;
    case StaticTarget::Kind::not_found: refusal = httpserver::error_page(404); return nullptr;
    case StaticTarget::Kind::redirect:
      refusal = Response{};
      refusal.status = 301;
      refusal.headers.set("Location", target.location);
      return nullptr;
    case StaticTarget::Kind::file: break;
  }
  // The file may have gone between resolving and reading its identity; that case answers 404 too.
  auto identity = StaticFileCache::identify(target.file);
  if (!identity) {
    refusal = httpserver::error_page(404);
    return nullptr;
  }
  auto file = std::make_shared<CachedFile>(std::move(*identity));
  file->real = target.file;
  file->lookup = target.lookup;
  // Size and modification time in nanoseconds, both in hex and quoted: 4096 bytes with mtime_ns 26
  // gives "1000-1a" in quotes.
  file->etag = fmt::format("\"{:x}-{:x}\"", file->size, static_cast<std::uint64_t>(file->mtime_ns));
  file->last_modified = http_date(file->mtime_seconds);
  // A file above the limit keeps no content; serve reads just the requested slice from disk each
  // time, while its headers still come from the cache.
  if (file->size <= StaticFileCache::MAX_FILE_BYTES) {
    file->content = std::make_shared<const std::string>(read_bytes(file->real, 0, file->size));
    // Changed while being read: answer with it this once, but do not remember it.
    const auto after = StaticFileCache::identify(file->real);
    // Identity is read again after the read, and the file counts as changed if it vanished or its
    // size or time differs.
    if (!after || after->mtime_ns != file->mtime_ns || after->size != file->size) return file;
  }
  cache_.store(key, file);
  return file;
}

Response StaticFileHandler::serve(const httpserver::Request& request, bool include_body) const {
  Response refusal;
  const auto file = locate(request, refusal);
  if (!file) return refusal;

  Response response;
  // The content type follows the real file's name, not the requested path.
  response.headers.set("Content-Type", std::string(content_type_for(file->real)));
  response.headers.set("Accept-Ranges", "bytes");
  response.headers.set("ETag", file->etag);
  response.headers.set("Last-Modified", file->last_modified);

  const auto& headers = request.headers;
  bool not_modified = false;
  // If-None-Match takes precedence, so If-Modified-Since is weighed only when it is absent. With
  // mtime 1000 s and a date of 1000 s, 304 is sent; an unreadable date never gives 304.
  if (const auto inm = headers.get("If-None-Match")) {
    not_modified = etag_matches(*inm, file->etag);
  } else if (const auto ims = headers.get("If-Modified-Since")) {
    const auto since = parse_http_date(*ims);
    not_modified = since && file->mtime_seconds <= *since;
  }
  if (not_modified) {
    response.status = 304;
    // A 304 carries no body, so Content-Type goes, while ETag and Last-Modified stay.
    response.headers.erase("Content-Type");
    set_extra_headers(file->real, response);
    return response;
  }

  ByteRange range;
  if (const auto range_header = headers.get("Range")) {
    bool range_applies = true;
    // If-Range must equal the ETag or the Last-Modified text exactly; otherwise the range is
    // ignored and the whole file is sent with 200.
    if (const auto if_range = headers.get("If-Range")) {
      range_applies = (*if_range == file->etag || *if_range == file->last_modified);
    }
    if (range_applies) range = parse_byte_range(*range_header, file->size);
  }
  std::uint64_t first = 0;
  std::uint64_t count = file->size;
  if (range.kind == ByteRange::Kind::unsatisfiable) {
    Response refused = httpserver::error_page(416);
    refused.headers.set("Content-Range", fmt::format("bytes */{}", file->size));
    return refused;
  }
  if (range.kind == ByteRange::Kind::partial) {
    response.status = 206;
    first = range.first;
    // Range bounds are inclusive: first 0 and last 499 give 500 bytes and "bytes 0-499/4096".
    count = range.last - range.first + 1;
    response.headers.set("Content-Range", fmt::format("bytes {}-{}/{}", range.first, range.last, file->size));
  }
  set_extra_headers(file->real, response);
  if (!include_body) {
    // HEAD states the length the body would have, whole or ranged, since no body is there to
    // measure.
    response.headers.set("Content-Length", std::to_string(count));
  } else if (file->content) {
    // The slice is cut from the shared cached text, so no disk access is needed.
    response.body = file->content->substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
  } else {
    response.body = read_bytes(file->real, first, count);
  }
  return response;
}

}  // namespace kiosdeck::webhandlers
