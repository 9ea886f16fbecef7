#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace kiosdeck::ziparchive {

// What reading one archive may cost. An archive from outside may claim to unpack to gigabytes, or
// hold millions of entries whose directory alone exhausts memory: one beyond these limits is
// refused on opening, and the unpacking itself is held to the byte limit, since the sizes an
// archive declares may lie. The defaults limit nothing.
struct UnpackLimits {
  std::uint64_t max_entries = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_unpacked_bytes = std::numeric_limits<std::uint64_t>::max();
};

// Read access to one zip archive (libzip). Not shared between threads: each reading makes its own.
// Every failure throws ZipError.
class ZipArchive {
 public:
  // The archive file at `path`, checked as a whole on opening: one whose directory disagrees with
  // its entries (a download cut short, or completed by different bytes) does not open.
  static ZipArchive open_file(const std::filesystem::path& path, const UnpackLimits& limits = {});
  // An archive held in memory (an upload); `bytes` must outlive the archive, nothing is copied.
  static ZipArchive open_bytes(std::string_view bytes, const UnpackLimits& limits);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  std::size_t entry_count() const;
  // The name entry `index` (below entry_count()) has in the archive.
  std::string_view entry_name(std::size_t index) const;
  // Whether every entry, unpacked into a folder, lands inside it (entry_stays_inside).
  bool entries_stay_inside() const;

  // Unpacks entry `index` chunk by chunk into `sink`. Throws for an encrypted or damaged entry, an
  // entry that unpacks beyond the size it declares (damaged, or built to fool a check of declared
  // sizes), and when this read takes what the archive unpacked in all beyond the byte limit.
  void unpack(std::size_t index, const std::function<void(std::string_view)>& sink);

  // The unpacked entry `name`, matched without regard to case (part names of office documents are
  // case-insensitive); nothing when the archive has no such entry. Throws as unpack does.
  std::optional<std::string> read(std::string_view name);

 private:
  struct Closer {
    void operator()(zip* archive) const;
  };
  ZipArchive(std::unique_ptr<zip, Closer> archive, const UnpackLimits& limits);
  // The size entry `index` declares; throws when it cannot be read or is encrypted.
  std::uint64_t declared_size(std::size_t index, const std::string& shown) const;
  void unpack_as(std::size_t index, const std::string& shown, std::uint64_t declared,
                 const std::function<void(std::string_view)>& sink);

  std::unique_ptr<zip, Closer> archive_;
  UnpackLimits limits_;
  std::uint64_t unpacked_ = 0;
};

}  // namespace kiosdeck::ziparchive
