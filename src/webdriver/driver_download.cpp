/*
 * Streams a driver archive into a file while hashing it with MD5, and keeps it only when the
 * digest matches the one published in the answer's headers. download_verified plugs an
 * ArchiveWriter into the session's body sink: begin checks the head, take receives each body
 * piece, and finish flushes, closes and compares after the stream returns. Progress goes to the
 * console bar per 1024-byte chunk when the length is known, and to the ProgressHook at coarser
 * steps. A scope guard deletes the file on every path that does not reach verification.
 */
#include "webdriver/driver_download.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <memory>

#include <openssl/evp.h>

#include "helpers/ascii.h"
#include "helpers/text.h"

namespace kiosdeck::webdriver {
namespace {

constexpr std::uint64_t UNSIZED_PROGRESS_STEP = 256 * 1024;
constexpr int PROGRESS_PERCENT_STEP = 5;

// Trims blanks, then parses the whole text as unsigned. An empty value, trailing text ("12ab"), a
// minus sign or overflow gives nothing. Without a length there is no chunking and no console bar.
std::optional<std::uint64_t> content_length(const httpclient::Response& head) {
  const auto value = head.header("content-length");
  if (!value) return std::nullopt;
  const auto text = helpers::trim_blanks(*value);
  std::uint64_t length = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

class Md5 {
 public:
  Md5() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr) != 1)
      throw DownloadError("the MD5 digest is not available");
  }
  void add(std::string_view bytes) { EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()); }
  std::string base64() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_.get(), digest.data(), &size);
    // Room for Base64 of the largest digest: 4 characters per started group of 3 bytes, plus the
    // NUL that EVP_EncodeBlock writes and leaves out of its returned length; MD5's 16 bytes give
    // 24 characters.
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> text{};
    const int length = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(size));
    return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context_;
};

// Cuts the arriving body into the 1024-byte chunks the console's bar counts, writing each to the
// archive and into the digest.
class ArchiveWriter {
 public:
  ArchiveWriter(const std::filesystem::path& file, std::ostream& console, const ProgressHook& progress)
      : out_(file, std::ios::binary | std::ios::trunc), console_(console), progress_(progress) {
    if (!out_) throw DownloadError("cannot create " + file.string());
  }

  // Sees the head before any body. A status other than 200 or a missing digest records the reason
  // and returns false, refusing the body; a missing digest is a verification failure, a bad status
  // a transfer one.
  bool begin(const httpclient::Response& head) {
    if (head.status != 200) {
      failure_ = "the storage answered " + std::to_string(head.status);
      return false;
    }
    published_ = published_md5(head);
    if (!published_) {
      failure_ = "the storage published no digest for the archive";
      failure_kind_ = DownloadError::Kind::verification;
      return false;
    }
    total_ = content_length(head);
    return true;
  }

  // Without a known length each piece is written at once. With one, pieces are packed into exact
  // 1024-byte chunks: 1000 pending bytes and a 100-byte piece take 24, flush a full chunk, and
  // leave 76 pending.
  bool take(std::string_view piece) {
    if (!total_) return write(piece);
    while (!piece.empty()) {
      const std::size_t n = std::min(piece.size(), DOWNLOAD_CHUNK_BYTES - pending_.size());
      pending_.append(piece.substr(0, n));
      piece.remove_prefix(n);
      if (pending_.size() == DOWNLOAD_CHUNK_BYTES && !flush_chunk()) return false;
    }
    return true;
  }

  // After the whole answer: the last, shorter chunk, the closing lines, and the verification.
  void finish() {
    // Only a sized download has chunks and a bar, so only it flushes the shorter remainder and
    // prints the closing lines.
    if (total_) {
      if (!pending_.empty() && !flush_chunk()) throw DownloadError("cannot write the archive");
      console_ << "\n" << "Success download.\n" << "\n" << std::flush;
    }
    out_.close();
    if (!out_) throw DownloadError("cannot write the archive");
    if (progress_) progress_({received_, total_});
    const std::string digest = md5_.base64();
    if (digest != *published_)
      throw DownloadError("the archive's MD5 " + digest + " differs from the published " + *published_,
                          DownloadError::Kind::verification);
  }

  const std::string& failure() const { return failure_; }
  DownloadError::Kind failure_kind() const { return failure_kind_; }

 private:
  // The pending text is cleared even when the write fails; the bar is drawn from the bytes
  // actually written.
  bool flush_chunk() {
    const bool written = write(pending_);
    pending_.clear();
    if (!written) return false;
    console_ << progress_bar(received_, *total_) << std::flush;
    return true;
  }

  bool write(std::string_view bytes) {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_) {
      failure_ = "cannot write the archive";
      return false;
    }
    md5_.add(bytes);
    const auto before = received_;
    received_ += bytes.size();
    report(before);
    return true;
  }

  // Calls the hook only when the count crosses a step boundary. With total 1000, going from 40 to
  // 60 bytes moves from 4 % to 6 %, step 0 to step 1 in units of 5, so it reports. Without a
  // usable total, 200 KiB to 300 KiB crosses 256 KiB.
  void report(std::uint64_t before) {
    if (!progress_) return;
    const bool step = total_ && *total_ > 0
                          ? percent(before) / PROGRESS_PERCENT_STEP != percent(received_) / PROGRESS_PERCENT_STEP
                          : before / UNSIZED_PROGRESS_STEP != received_ / UNSIZED_PROGRESS_STEP;
    if (step) progress_({received_, total_});
  }

  std::uint64_t percent(std::uint64_t bytes) const { return std::min<std::uint64_t>(100, 100 * bytes / *total_); }

  std::ofstream out_;
  std::ostream& console_;
  const ProgressHook& progress_;
  Md5 md5_;
  std::string pending_;
  std::uint64_t received_ = 0;
  std::optional<std::uint64_t> total_;
  std::optional<std::string> published_;
  std::string failure_;
  DownloadError::Kind failure_kind_ = DownloadError::Kind::transfer;
};

}  // namespace

// A zero total draws a full bar; 300 of 1000 bytes gives 50 × 300 / 1000 = 15 "=" and then 35
// blanks.
std::string progress_bar(std::uint64_t received, std::uint64_t total) {
  const auto done = total == 0 ? PROGRESS_BAR_WIDTH
                               : static_cast<int>(std::min<std::uint64_t>(PROGRESS_BAR_WIDTH, PROGRESS_BAR_WIDTH * received / total));
  return "\r[" + std::string(static_cast<std::size_t>(done), '=') +
         std::string(static_cast<std::size_t>(PROGRESS_BAR_WIDTH - done), ' ') + "]";
}

// Splits each x-goog-hash header at commas and trims each item; the first item starting with
// "md5=" in any case, with text after it, wins. "crc32c=abc, md5=XYZ" gives "XYZ"; a bare "md5="
// is passed over.
std::optional<std::string> published_md5(const httpclient::Response& head) {
  for (const auto& [name, value] : head.headers) {
    if (!helpers::ascii_iequals(name, "x-goog-hash")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      const auto item = helpers::trim_blanks(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (item.size() > 4 && helpers::ascii_iequals(item.substr(0, 4), "md5=")) return std::string(item.substr(4));
    }
  }
  return std::nullopt;
}

void download_verified(httpclient::HttpSession& session, const std::string& url, const std::filesystem::path& file,
                       std::string_view name, std::ostream& console, const ProgressHook& progress) {
  // Declared before the writer, so it is destroyed after it and the file stream is closed before
  // the file is removed. Any throw, from the writer's constructor to the digest check, leaves
  // verified false.
  struct RemoveUnlessVerified {
    const std::filesystem::path& file;
    bool verified = false;
    ~RemoveUnlessVerified() {
      std::error_code ec;
      if (!verified) std::filesystem::remove(file, ec);
    }
  } guard{file};

  ArchiveWriter writer(file, console, progress);
  console << "Downloading " << name << "\n" << std::flush;
  httpclient::BodySink sink;
  sink.on_head = [&writer](const httpclient::Response& head) { return writer.begin(head); };
  sink.on_data = [&writer](std::string_view piece) { return writer.take(piece); };
  // A reason the writer recorded in begin or take replaces the transport's message and carries its
  // own kind.
  try {
    session.stream(url, sink);
  } catch (const httpclient::TransportError& e) {
    if (writer.failure().empty()) throw DownloadError(e.what());
    throw DownloadError(writer.failure(), writer.failure_kind());
  }
  // Reached only when the stream ended without a transport error; finish can still throw, and the
  // guard then deletes the file.
  writer.finish();
  guard.verified = true;
}

}  // namespace kiosdeck::webdriver
