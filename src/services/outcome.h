#pragma once
#include <string>
#include <utility>
#include <variant>

namespace kiosdeck::services {

// Why a service refused or could not do what it was asked. The web layer maps each kind to the
// API's answer in one place (webhandlers/commons/outcome_answer.h); the message is the user's text.
enum class Fault {
  not_found,  // the profile (or its file) the request names does not exist
  refused,    // the request is understood but not allowed now (inactive profile, window in use)
  bad_input,  // what the request gives cannot be used (a proxy text, a sheet without a file)
  failed,     // the work was tried and did not succeed (browser, file, network)
};

struct Error {
  Fault fault;
  std::string message;
};

inline Error not_found(std::string message) { return {Fault::not_found, std::move(message)}; }
inline Error refused(std::string message) { return {Fault::refused, std::move(message)}; }
inline Error bad_input(std::string message) { return {Fault::bad_input, std::move(message)}; }
inline Error failed(std::string message) { return {Fault::failed, std::move(message)}; }

// What a service call gives back: its value, or the typed error that stopped it. Failures that
// are faults of the program (a database that stays locked, a body that is no JSON object) are
// thrown instead, and the frame answers them as unexpected failures.
template <class T>
class Outcome {
 public:
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Outcome(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// For calls whose success carries nothing.
struct Done {};

}  // namespace kiosdeck::services
