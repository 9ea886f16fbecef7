#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace kiosdeck::helpers {

// Whether a JSON value counts as "not given": null, false, zero, "", [], {} (and an empty binary).
// Every other value counts as given.
template <class Json>
bool json_is_empty_or_false(const Json& value) {
  using Type = typename Json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded: return true;
    case Type::boolean: return !value.template get<bool>();
    case Type::number_integer: return value.template get<std::int64_t>() == 0;
    case Type::number_unsigned: return value.template get<std::uint64_t>() == 0;
    case Type::number_float: return value.template get<double>() == 0.0;
    case Type::string: return value.template get_ref<const std::string&>().empty();
    case Type::array:
    case Type::object: return value.empty();
    case Type::binary: return value.get_binary().empty();
  }
  return false;
}

}  // namespace kiosdeck::helpers
