/*
 * Opens a zip archive from a buffer in memory with libzip and reads entries under a shared
 * unpacking budget. The constructor rejects archives whose entry count or total of declared sizes
 * is over the limits. Each read then unpacks one entry in 64 KiB chunks. It checks the entry's
 * declared size and unpacked_, the running total of all reads on this reader, so many reads
 * together still cannot pass MAX_UNPACKED_BYTES.
 */
#include "spreadsheet/zip_reader.h"

#include <zip.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "spreadsheet/read_limits.h"
#include "spreadsheet/sheet_error.h"

namespace kiosdeck::spreadsheet {
namespace {

// libzip's error record must be finalised on every path.
class ZipErrorRecord {
 public:
  ZipErrorRecord() { zip_error_init(&error_); }
  ~ZipErrorRecord() { zip_error_fini(&error_); }
  ZipErrorRecord(const ZipErrorRecord&) = delete;
  ZipErrorRecord& operator=(const ZipErrorRecord&) = delete;
  zip_error_t* get() { return &error_; }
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

}  // namespace

// zip_discard closes the archive without writing anything back.
void ZipReader::Closer::operator()(zip* archive) const { zip_discard(archive); }

ZipReader::ZipReader(std::string_view bytes) {
  ZipErrorRecord error;
  // A freep flag of 0 means libzip never frees the buffer, which is why the bytes must outlive the
  // reader.
  std::unique_ptr<zip_source_t, SourceFree> source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, error.get()));
  if (!source) throw SheetError("cannot read the upload: " + error.text());
  // If opening fails, the unique_ptr still frees the source.
  archive_.reset(zip_open_from_source(source.get(), ZIP_RDONLY, error.get()));
  if (!archive_) throw SheetError("not a zip archive: " + error.text());
  source.release();  // the archive owns it now

  const zip_int64_t entries = zip_get_num_entries(archive_.get(), 0);
  if (entries < 0) throw SheetError("cannot list the archive's entries");
  if (static_cast<std::uint64_t>(entries) > MAX_ARCHIVE_ENTRIES)
    throw SheetError(fmt::format("the archive holds {} entries, more than {}", entries, MAX_ARCHIVE_ENTRIES));

  std::uint64_t declared = 0;
  for (zip_int64_t index = 0; index < entries; ++index) {
    zip_stat_t stat;
    if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0)
      throw SheetError("cannot read the archive's directory");
    // Entries without a valid size are not counted here; read() then holds them to the whole
    // budget.
    if ((stat.valid & ZIP_STAT_SIZE) == 0) continue;
    // Compared before adding, so that no sum of declared sizes can wrap around.
    if (stat.size > MAX_UNPACKED_BYTES - declared)
      throw SheetError(fmt::format("the archive unpacks to more than {} bytes", MAX_UNPACKED_BYTES));
    declared += stat.size;
  }
}

std::optional<std::string> ZipReader::read(std::string_view name) {
  const std::string key(name);
  const std::string shown = printable_name(name);
  // ZIP_FL_NOCASE makes "XL/Workbook.xml" find "xl/workbook.xml".
  const zip_int64_t index = zip_name_locate(archive_.get(), key.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;

  zip_stat_t stat;
  if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0)
    throw SheetError(fmt::format("cannot read the archive entry {}", shown));
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
    throw SheetError(fmt::format("the archive entry {} is encrypted", shown));
  // With no declared size, only the budget limits the entry.
  const std::uint64_t declared = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : MAX_UNPACKED_BYTES;

  std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0));
  if (!file) throw SheetError(fmt::format("cannot open the archive entry {}: {}", shown, zip_strerror(archive_.get())));

  // Read in chunks against both limits: an entry that unpacks beyond what it declared is damaged
  // (or built to fool the declared-size check), one beyond the budget is refused either way.
  std::string out;
  // The reservation is capped by what is left of the budget: with 90 of a 100 unit budget used and
  // 50 declared, it reserves 10.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(declared, MAX_UNPACKED_BYTES - unpacked_)));
  std::array<char, 64 * 1024> chunk;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), chunk.data(), chunk.size());
    if (n < 0) throw SheetError(fmt::format("the archive entry {} is damaged: {}", shown, zip_file_strerror(file.get())));
    if (n == 0) break;
    const auto count = static_cast<std::uint64_t>(n);
    // With 100 declared, chunks of 64 and then 40 reach 104 and throw.
    if (out.size() + count > declared)
      throw SheetError(fmt::format("the archive entry {} unpacks beyond its declared size", shown));
    if (unpacked_ + count > MAX_UNPACKED_BYTES)
      throw SheetError(fmt::format("the archive unpacks to more than {} bytes", MAX_UNPACKED_BYTES));
    // This is added only after both checks pass. Chunks of a read that throws later stay counted.
    unpacked_ += count;
    out.append(chunk.data(), static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace kiosdeck::spreadsheet
