#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace kiosdeck::spreadsheet {

// Read access to a zip archive held in memory, within the limits of read_limits.h. Not shared
// between threads: each reading of an upload makes its own.
class ZipReader {
 public:
  // `bytes` must outlive the reader; nothing is copied. Throws SheetError for bytes that are not a
  // zip archive, and for archives with too many entries or declaring more than the unpacking budget.
  explicit ZipReader(std::string_view bytes);

  // The unpacked entry `name`, matched without regard to case (part names of the format are
  // case-insensitive); nothing when the archive has no such entry. Throws SheetError for an
  // encrypted or damaged entry, and when this read would take the unpacked total of the reader
  // beyond the budget (whatever the entry declared).
  std::optional<std::string> read(std::string_view name);

 private:
  struct Closer {
    void operator()(zip* archive) const;
  };
  std::unique_ptr<zip, Closer> archive_;
  std::uint64_t unpacked_ = 0;
};

}  // namespace kiosdeck::spreadsheet
