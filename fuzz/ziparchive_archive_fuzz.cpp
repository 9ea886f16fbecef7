// Outside bytes as a zip archive under an upload's limits: every entry named, checked for where it
// would land and read, without a crash or a read beyond the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ziparchive/zip_archive.h"
#include "ziparchive/zip_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kiosdeck::ziparchive;
  constexpr UnpackLimits limits{.max_entries = 64, .max_unpacked_bytes = 1 << 20};
  try {
    auto archive = ZipArchive::open_bytes(std::string_view(reinterpret_cast<const char*>(data), size), limits);
    archive.entries_stay_inside();
    std::uint64_t unpacked = 0;
    for (std::size_t index = 0; index < archive.entry_count(); ++index) {
      try {
        archive.unpack(index, [&unpacked](std::string_view chunk) { unpacked += chunk.size(); });
      } catch (const ZipError&) {
        // a damaged entry; the others are still read
      }
    }
    if (unpacked > limits.max_unpacked_bytes) std::abort();
  } catch (const ZipError&) {
  }
  return 0;
}
