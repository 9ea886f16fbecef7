#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_http_server.h"

namespace kiosdeck::testing {

// How the storage serves an archive.
enum class ArchiveServing {
  sound,           // content-length, and the MD5 published in x-goog-hash beside a crc32c
  no_length,       // chunked, no content-length; the digest published
  damaged_digest,  // the published MD5 is another object's
  no_digest,       // only the crc32c
  cut_short,       // content-length of the whole, half of it sent, then the connection closed
};

// The browser-driver download source over HTTPS: the downloads index page, the storage of its
// archives, and the vendor's table of testing builds with their own archives.
class DriverSourceFake {
 public:
  DriverSourceFake(const std::string& cert_pem, const std::string& key_pem);

  FakeHttpServer& server() { return *server_; }
  std::string index_url() const { return server_->origin() + "/index.html"; }
  std::string storage_origin() const { return server_->origin(); }
  std::string testing_builds_url() const { return server_->origin() + "/cft/latest-versions-per-milestone-with-downloads.json"; }

  // The index page listing these versions in this order ("" lists an entry without a version).
  void list(const std::vector<std::string>& versions);
  // The testing builds' table with one milestone; returns the archive path its linux64 driver names.
  std::string testing_build(const std::string& major, const std::string& version);
  // Serves an archive at `path` (its storage path, from "/").
  void serve_archive(const std::string& path, const std::string& bytes, ArchiveServing how = ArchiveServing::sound);
  // The path of a listed version's archive in the storage.
  static std::string index_archive_path(const std::string& version) { return "/" + version + "/chromedriver_linux64.zip"; }

 private:
  std::unique_ptr<FakeHttpServer> server_;
};

// A zip archive of these entries (name, content), made with libzip.
std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& entries);
// Base64 of the MD5 of `bytes`, as the storage publishes it.
std::string md5_base64(const std::string& bytes);

}  // namespace kiosdeck::testing
