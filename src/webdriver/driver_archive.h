#pragma once
#include <filesystem>
#include <string_view>

namespace kiosdeck::webdriver {

// The names of unfinished files in the driver folder: "<archive name>.download-XXXXXX" while an
// archive downloads, "<entry name>.unpack-XXXXXX" while an entry is written. Only a program killed
// half-way leaves one behind; start-up sweeps them.
inline constexpr std::string_view DOWNLOAD_TEMP_MARKER = ".download-";
inline constexpr std::string_view UNPACK_TEMP_MARKER = ".unpack-";

// Unpacks every entry of `archive` into `folder` (overwriting files of the same names) and
// deletes the archive. Entries that all sit in one top folder (as in the vendor's testing-build
// archives, chromedriver-linux64/chromedriver) land without it, so the driver is always
// folder/chromedriver. The driver gets mode 0755 and every other file 0644, whatever the archive
// says: a group- or world-writable driver would let another local user change what this program
// runs. An archive with an entry whose name is absolute or climbs out of `folder` counts as
// damaged: nothing is written and it stays. Returns false on any failure, leaving undone whatever
// was not done.
bool unpack_driver_archive(const std::filesystem::path& archive, const std::filesystem::path& folder);

// Whether unpack_driver_archive would take the archive: it opens as a consistent zip archive and
// no entry name is absolute or climbs out of the folder.
bool driver_archive_is_safe(const std::filesystem::path& archive);

// Start-up's end of an update that could not finish while the previous run used the driver:
// removes the unfinished files an interrupted download or unpacking left in `folder`, deletes a
// pending `archive` that does not pass driver_archive_is_safe (it can never be installed), and
// unpacks a sound one. Every failure is ignored; a sound archive that could not be unpacked
// stays for the next start.
void finish_pending_update(const std::filesystem::path& archive, const std::filesystem::path& folder);

}  // namespace kiosdeck::webdriver
