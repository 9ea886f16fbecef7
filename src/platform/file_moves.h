#pragma once
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/files.h"

namespace kiosdeck::platform {

// Puts the finished file `from` in place of `to` (replacing a file of that name) so that after a
// crash `to` is either the old file or the whole new one: the bytes reach the disk before the
// rename, and the rename reaches it before this returns. Throws FileError ("fsync" or "rename").
void move_into_place(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the regular files directly in `folder` whose names `leftover` picks; the count removed.
// A folder that cannot be read counts as holding none.
std::size_t remove_files_named(const std::filesystem::path& folder,
                               const std::function<bool(std::string_view name)>& leftover);

}  // namespace kiosdeck::platform
