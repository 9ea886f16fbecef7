#pragma once
#include <filesystem>

namespace kiosdeck::webdriver {

// Unpacks every entry of `archive` into `folder` (overwriting files of the same names) and
// deletes the archive. An archive with an entry whose name is absolute or climbs out of
// `folder` counts as damaged: nothing is written and it stays. Returns false on any failure,
// leaving undone whatever was not done.
bool unpack_driver_archive(const std::filesystem::path& archive, const std::filesystem::path& folder);

}  // namespace kiosdeck::webdriver
