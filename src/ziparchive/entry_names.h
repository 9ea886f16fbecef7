#pragma once
#include <string_view>

namespace kiosdeck::ziparchive {

// Whether an entry of this name, unpacked into a folder, lands inside it: the name is relative,
// uses '/' only, and no component climbs out. On Windows a ':' is refused too: a drive ("C:x")
// would leave the folder and an alternate data stream ("a:b") would hide a file.
bool entry_stays_inside(std::string_view name);

}  // namespace kiosdeck::ziparchive
