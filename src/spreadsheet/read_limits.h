#pragma once
#include <cstddef>
#include <cstdint>

#include "ziparchive/zip_archive.h"

namespace kiosdeck::spreadsheet {

// An upload is outside input: a small archive may claim to unpack to gigabytes, or hold
// millions of entries whose directory alone exhausts memory. Archives beyond these are refused
// before anything is unpacked; the unpacking itself is held to the same budget, since the sizes an
// archive declares may lie.
inline constexpr std::uint64_t MAX_UNPACKED_BYTES = std::uint64_t{64} << 20;
// A workbook holds a few parts per sheet, image and chart; thousands is already generous.
inline constexpr std::uint64_t MAX_ARCHIVE_ENTRIES = 10'000;
inline constexpr ziparchive::UnpackLimits UPLOAD_UNPACK_LIMITS{MAX_ARCHIVE_ENTRIES, MAX_UNPACKED_BYTES};

// Parts are parsed into a tree whose nodes cost up to ten times the markup that makes them, so a
// part is refused beyond this many tags ('<'); about 100,000 rows of four cells.
inline constexpr std::size_t MAX_XML_MARKUP = 2'000'000;

// The sheet grid of the file format: a cell reference beyond it is a broken sheet.
inline constexpr std::uint32_t MAX_SHEET_ROW = 1'048'576;
inline constexpr std::uint32_t MAX_SHEET_COLUMN = 16'384;

// The longest text a cell may hold (in characters); longer texts are cut when written.
inline constexpr std::size_t MAX_CELL_TEXT = 32'767;

}  // namespace kiosdeck::spreadsheet
