#pragma once
#include <stdexcept>

namespace kiosdeck::ziparchive {

// An archive that cannot be read as asked: not a zip archive, a damaged or encrypted entry, or
// beyond the limits it was opened with. what() names the fault and the entry, never its content.
class ZipError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

}  // namespace kiosdeck::ziparchive
