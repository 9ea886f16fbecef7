#pragma once
#include <stdexcept>

namespace kiosdeck::process {

// A browser could not be opened; what() is the message shown to the user, unchanged.
class CustomException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kiosdeck::process
