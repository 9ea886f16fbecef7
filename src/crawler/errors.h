#pragma once
#include <stdexcept>
#include <string>

namespace kiosdeck::crawler {

// cek_status was asked for a profile type that no marketplace check serves. Carries only its message.
class ProfileCheckUnknownTypeException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kiosdeck::crawler
