#pragma once
#include <filesystem>

namespace kiosdeck::platform {

// Whether a running Chrome holds the profile folder. Chrome marks a folder it uses with the link
// `SingletonLock` whose target is "<host name>-<process id>"; a link left behind by a Chrome that
// died, or one of another host, does not count.
bool browser_profile_in_use(const std::filesystem::path& profile_folder);

}  // namespace kiosdeck::platform
