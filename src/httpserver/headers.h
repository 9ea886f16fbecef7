#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helpers/ascii.h"

namespace kiosdeck::httpserver {

// Header fields of a request or an answer, in the order they were added. Names compare without
// regard to case; a name may repeat (Set-Cookie).
class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  // The first value of `name`, if any.
  std::optional<std::string_view> get(std::string_view name) const;
  bool has(std::string_view name) const { return get(name).has_value(); }
  std::size_t count(std::string_view name) const;
  // Replaces every field of that name with one.
  void set(std::string name, std::string value);
  void add(std::string name, std::string value);
  void erase(std::string_view name);

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

// Header names and tokens compare without regard to ASCII case.
inline bool iequals(std::string_view a, std::string_view b) { return helpers::ascii_iequals(a, b); }

}  // namespace kiosdeck::httpserver
