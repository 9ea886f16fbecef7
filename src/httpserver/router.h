#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace kiosdeck::httpserver {

// Route patterns in table order. A pattern applies when it matches the whole path as sent
// (still percent-encoded, query excluded); its groups are percent-decoded into the arguments.
class Router {
 public:
  // Throws std::invalid_argument naming the pattern when one does not compile.
  explicit Router(const std::vector<std::string>& patterns);
  ~Router();
  Router(Router&&) noexcept;
  Router& operator=(Router&&) noexcept;

  struct Match {
    std::size_t index = 0;           // position in the table
    std::vector<std::string> args;   // decoded groups; "" for a group that matched nothing
    bool args_valid_utf8 = true;     // false when a decoded group is not UTF-8 text
  };
  // The first route whose pattern matches all of `path`.
  std::optional<Match> match(std::string_view path) const;
  std::size_t size() const { return patterns_.size(); }

 private:
  std::vector<std::unique_ptr<re2::RE2>> patterns_;
};

}  // namespace kiosdeck::httpserver
