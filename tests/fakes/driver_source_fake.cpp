/*
 * Builds the HTTPS download source for the browser driver: an index page of versions, a JSON table
 * of testing builds, and archive downloads served with chosen faults in their headers or body.
 * zip_archive and md5_base64 make the archive bytes and the digest the storage headers publish,
 * and serve_archive ties them to one path of the shared server. Routes added later for the same
 * path replace earlier ones, so a test can list, publish and serve in any order before the client
 * under test makes its requests.
 */
#include "driver_source_fake.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <openssl/evp.h>
#include <unistd.h>
#include <zip.h>

namespace kiosdeck::testing {
namespace {

// The same fixed crc32c value goes on every served archive; only the MD5 part of x-goog-hash
// depends on the content.
const std::string CRC32C_HEADER = "crc32c=AAAAAA==";

std::string chunked(const std::string& body) {
  std::ostringstream out;
  // Splits the body into 700-byte chunks, each prefixed by its size in hex; 1500 bytes give chunks
  // of size "2bc", "2bc" and "64", then the zero-length chunk that ends the body.
  for (std::size_t at = 0; at < body.size(); at += 700) {
    const auto piece = body.substr(at, 700);
    out << std::hex << piece.size() << "\r\n" << piece << "\r\n";
  }
  out << "0\r\n\r\n";
  return out.str();
}

}  // namespace

std::string md5_base64(const std::string& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr);
  // MD5's 16-byte digest encodes to 24 Base64 characters with padding, well inside this 64-byte
  // buffer; EVP_EncodeBlock returns that length and adds no newlines.
  std::array<unsigned char, 64> text{};
  const int length = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(size));
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
}

std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& entries) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("kiosdeck-zip-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(&entries)) + ".zip");
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("zip_open failed");
  for (const auto& [name, content] : entries) {
    // With a free flag of 0, libzip reads the content's bytes in place when the archive is
    // written, so every entry must outlive zip_close; this holds because entries is borrowed for
    // the whole call.
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    // ZIP_FL_OVERWRITE makes a repeated name replace its earlier entry instead of failing.
    if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      zip_discard(zip);
      throw std::runtime_error("zip_file_add failed");
    }
  }
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close failed");
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  return bytes;
}

DriverSourceFake::DriverSourceFake(const std::string& cert_pem, const std::string& key_pem)
    : server_(FakeHttpServer::https(cert_pem, key_pem)) {}

void DriverSourceFake::list(const std::vector<std::string>& versions) {
  std::string page = "<!DOCTYPE html><html><head><title>ChromeDriver</title></head><body><ul>\n";
  for (const auto& version : versions)
    page += "<li><a href=\"/index.html?path=" + version + "/\" target=\"_blank\">ChromeDriver " + version + "</a></li>\n";
  page += "</ul></body></html>\n";
  server_->on("GET", "/index.html", FakeReply::text(200, page));
}

std::string DriverSourceFake::testing_build(const std::string& major, const std::string& version) {
  const std::string path = "/cft/" + version + "/linux64/chromedriver-linux64.zip";
  const nlohmann::json table = {
      {"timestamp", "2026-12-01T00:00:00.000Z"},
      {"milestones",
       {{major,
         {{"milestone", major},
          {"version", version},
          {"revision", "1"},
          {"downloads",
           {{"chrome", {{{"platform", "linux64"}, {"url", server_->origin() + "/cft/chrome-linux64.zip"}}}},
            {"chromedriver",
             {{{"platform", "mac-arm64"}, {"url", server_->origin() + "/cft/" + version + "/mac-arm64/chromedriver-mac-arm64.zip"}},
              {{"platform", "linux64"}, {"url", server_->origin() + path}}}}}}}}}}};
  server_->on("GET", "/cft/latest-versions-per-milestone-with-downloads.json", FakeReply::json(200, table));
  return path;
}

void DriverSourceFake::serve_archive(const std::string& path, const std::string& bytes, ArchiveServing how) {
  // For damaged_digest, the MD5 is taken over the bytes plus one extra "x", so the published
  // digest matches no served body.
  const std::string md5 = "md5=" + md5_base64(how == ArchiveServing::damaged_digest ? bytes + "x" : bytes);
  switch (how) {
    case ArchiveServing::sound:
    case ArchiveServing::damaged_digest:
      server_->on("GET", path,
                  FakeReply::text(200, bytes, "application/zip").with_header("x-goog-hash", CRC32C_HEADER).with_header("x-goog-hash", md5));
      return;
    case ArchiveServing::no_digest:
      server_->on("GET", path, FakeReply::text(200, bytes, "application/zip").with_header("x-goog-hash", CRC32C_HEADER));
      return;
    case ArchiveServing::no_length:
      server_->on("GET", path,
                  FakeReply::raw_bytes("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nx-goog-hash: " + CRC32C_HEADER + ", " +
                                       md5 + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + chunked(bytes)));
      return;
    case ArchiveServing::cut_short:
      // Content-Length announces the whole archive, but only the first half is sent before the
      // connection closes; a 1001-byte archive announces 1001 and sends 500.
      server_->on("GET", path,
                  FakeReply::raw_bytes("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nx-goog-hash: " + md5 +
                                       "\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\nConnection: close\r\n\r\n" +
                                       bytes.substr(0, bytes.size() / 2)));
      return;
  }
}

}  // namespace kiosdeck::testing
