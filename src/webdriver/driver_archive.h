#pragma once
#include <filesystem>

namespace kiosdeck::webdriver {

// Unpacks every entry of `archive` into `folder` (overwriting files of the same names) and
// deletes the archive. Entries that all sit in one top folder (as in the vendor's testing-build
// archives, chromedriver-linux64/chromedriver) land without it, so the driver is always
// folder/chromedriver. An archive with an entry whose name is absolute or climbs out of
// `folder` counts as damaged: nothing is written and it stays. Returns false on any failure,
// leaving undone whatever was not done.
bool unpack_driver_archive(const std::filesystem::path& archive, const std::filesystem::path& folder);

// Whether unpack_driver_archive would take the archive: it opens as a consistent zip archive and
// no entry name is absolute or climbs out of the folder.
bool driver_archive_is_safe(const std::filesystem::path& archive);

}  // namespace kiosdeck::webdriver
