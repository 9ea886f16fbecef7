/*
 * Gives libzip read access under UnpackLimits. open_file and open_bytes create the handle, and the
 * constructor checks the entry count and the sum of declared sizes before anything is unpacked.
 * unpack and read both go through declared_size, which refuses encrypted entries, and then
 * unpack_as. unpack_as streams 64 KiB chunks into a sink while holding each entry to its declared
 * size and the running total unpacked_, kept across every read of this archive, to the byte limit.
 * Small RAII wrappers release libzip's error records, sources and open entries on every path,
 * including thrown errors.
 */
#include "ziparchive/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "helpers/text.h"
#include "platform/path_text.h"
#include "ziparchive/entry_names.h"
#include "ziparchive/zip_error.h"

namespace kiosdeck::ziparchive {
namespace {

// libzip's error record must be finalised on every path.
class ZipErrorRecord {
 public:
  ZipErrorRecord() { zip_error_init(&error_); }
  explicit ZipErrorRecord(int code) { zip_error_init_with_code(&error_, code); }
  ~ZipErrorRecord() { zip_error_fini(&error_); }
  ZipErrorRecord(const ZipErrorRecord&) = delete;
  ZipErrorRecord& operator=(const ZipErrorRecord&) = delete;
  zip_error_t* get() { return &error_; }
  // The message is copied into a std::string before the record is finalised.
  std::string text() { return zip_error_strerror(&error_); }

 private:
  zip_error_t error_;
};

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};

struct FileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Beyond this a read's buffer grows as the entry unpacks rather than up front: an entry of unknown
// size in an archive without limits declares nothing worth reserving for.
constexpr std::uint64_t MAX_RESERVED_BYTES = std::uint64_t{64} << 20;

std::string too_large(std::uint64_t limit) { return fmt::format("the archive unpacks to more than {} bytes", limit); }

}  // namespace

// zip_discard closes the read-only archive without writing anything back.
void ZipArchive::Closer::operator()(zip* archive) const { zip_discard(archive); }

ZipArchive ZipArchive::open_file(const std::filesystem::path& path, const UnpackLimits& limits) {
  int code = 0;
  // ZIP_CHECKCONS has libzip check the archive for consistency on opening; the path is converted
  // to the text libzip expects.
  std::unique_ptr<zip, Closer> archive(zip_open(platform::path_text(path).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  // zip_open reports failure only as a code, turned into text through a temporary error record.
  if (!archive) throw ZipError("not a zip archive: " + ZipErrorRecord(code).text());
  return ZipArchive(std::move(archive), limits);
}

ZipArchive ZipArchive::open_bytes(std::string_view bytes, const UnpackLimits& limits) {
  ZipErrorRecord error;
  // With freep 0, libzip never frees the bytes, which is why the caller's buffer must outlive the
  // archive.
  std::unique_ptr<zip_source_t, SourceFree> source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, error.get()));
  if (!source) throw ZipError("cannot read the upload: " + error.text());
  // If opening fails, the source is still held by its unique_ptr and freed here.
  std::unique_ptr<zip, Closer> archive(zip_open_from_source(source.get(), ZIP_RDONLY, error.get()));
  if (!archive) throw ZipError("not a zip archive: " + error.text());
  source.release();  // the archive owns it now
  return ZipArchive(std::move(archive), limits);
}

ZipArchive::ZipArchive(std::unique_ptr<zip, Closer> archive, const UnpackLimits& limits)
    : archive_(std::move(archive)), limits_(limits) {
  const zip_int64_t entries = zip_get_num_entries(archive_.get(), 0);
  if (entries < 0) throw ZipError("cannot list the archive's entries");
  // With max_entries 1000, an archive of 1001 entries is refused before its directory is walked.
  if (static_cast<std::uint64_t>(entries) > limits_.max_entries)
    throw ZipError(fmt::format("the archive holds {} entries, more than {}", entries, limits_.max_entries));

  std::uint64_t declared = 0;
  for (zip_int64_t index = 0; index < entries; ++index) {
    zip_stat_t stat;
    if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0)
      throw ZipError("cannot read the archive's directory");
    // An entry without a known size is skipped here; unpack_as still holds it to the byte limit.
    if ((stat.valid & ZIP_STAT_SIZE) == 0) continue;
    // Compared before adding, so that no sum of declared sizes can wrap around.
    if (stat.size > limits_.max_unpacked_bytes - declared) throw ZipError(too_large(limits_.max_unpacked_bytes));
    declared += stat.size;
  }
}

ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

std::size_t ZipArchive::entry_count() const {
  return static_cast<std::size_t>(zip_get_num_entries(archive_.get(), 0));
}

std::string_view ZipArchive::entry_name(std::size_t index) const {
  const char* name = zip_get_name(archive_.get(), index, 0);
  if (!name) throw ZipError("cannot read the archive's directory");
  return name;
}

bool ZipArchive::entries_stay_inside() const {
  for (std::size_t index = 0, count = entry_count(); index < count; ++index) {
    const char* name = zip_get_name(archive_.get(), index, 0);
    // A name libzip cannot give counts as leaving the folder.
    if (!name || !entry_stays_inside(name)) return false;
  }
  return true;
}

std::uint64_t ZipArchive::declared_size(std::size_t index, const std::string& shown) const {
  zip_stat_t stat;
  if (zip_stat_index(archive_.get(), index, 0, &stat) != 0) throw ZipError(fmt::format("cannot read the archive entry {}", shown));
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
    throw ZipError(fmt::format("the archive entry {} is encrypted", shown));
  // An unknown size falls back to the byte limit, so the per-entry check in unpack_as is then
  // bounded by the overall limit alone.
  return (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : limits_.max_unpacked_bytes;
}

void ZipArchive::unpack_as(std::size_t index, const std::string& shown, std::uint64_t declared,
                           const std::function<void(std::string_view)>& sink) {
  std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(archive_.get(), index, 0));
  if (!file) throw ZipError(fmt::format("cannot open the archive entry {}: {}", shown, zip_strerror(archive_.get())));

  std::uint64_t entry_bytes = 0;
  std::array<char, 64 * 1024> chunk;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), chunk.data(), chunk.size());
    if (n < 0) throw ZipError(fmt::format("the archive entry {} is damaged: {}", shown, zip_file_strerror(file.get())));
    if (n == 0) break;
    const auto count = static_cast<std::uint64_t>(n);
    // With 100 bytes declared and chunks of 80 then 30, the second chunk throws before it reaches
    // the sink, though the first was already passed on.
    if (entry_bytes + count > declared) throw ZipError(fmt::format("the archive entry {} unpacks beyond its declared size", shown));
    // unpacked_ is never reset, so reading the same entry twice counts its bytes twice against the
    // limit.
    if (unpacked_ + count > limits_.max_unpacked_bytes) throw ZipError(too_large(limits_.max_unpacked_bytes));
    entry_bytes += count;
    unpacked_ += count;
    sink(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
  }
}

void ZipArchive::unpack(std::size_t index, const std::function<void(std::string_view)>& sink) {
  const std::string shown = helpers::printable_name(entry_name(index));
  // The printable form of the name is used only in error messages.
  unpack_as(index, shown, declared_size(index, shown), sink);
}

std::optional<std::string> ZipArchive::read(std::string_view name) {
  const std::string key(name);
  const std::string shown = helpers::printable_name(name);
  // Matching ignores case; a missing name returns nothing rather than throwing.
  const zip_int64_t found = zip_name_locate(archive_.get(), key.c_str(), ZIP_FL_NOCASE);
  if (found < 0) return std::nullopt;
  const auto index = static_cast<std::size_t>(found);
  const std::uint64_t declared = declared_size(index, shown);

  std::string out;
  // Reserves the smallest of the declared size, the bytes left under the limit and 64 MiB: an
  // entry declaring 200 MiB under no limit starts with 64 MiB, and the string grows past that as
  // chunks arrive.
  out.reserve(static_cast<std::size_t>(std::min({declared, limits_.max_unpacked_bytes - unpacked_, MAX_RESERVED_BYTES})));
  unpack_as(index, shown, declared, [&out](std::string_view chunk) { out.append(chunk); });
  return out;
}

}  // namespace kiosdeck::ziparchive
