#pragma once
#include <filesystem>
#include <string_view>

namespace kiosdeck::webhandlers {

// The content type of a file by its name's extension (case-insensitive);
// application/octet-stream for extensions it does not know.
std::string_view content_type_for(const std::filesystem::path& file);

}  // namespace kiosdeck::webhandlers
