// The page subscribes by the names of its own catalogue; a name that differs from the program's
// would leave a live update unheard without any error on either side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <re2/re2.h>

#include "livequeue/live_actions.h"

namespace {

std::string page_catalogue() {
  const char* source = std::getenv("KIOSDECK_SOURCE_DIR");
  EXPECT_NE(source, nullptr);
  std::ifstream in(std::filesystem::path(source != nullptr ? source : ".") / "html/assets/live_actions.js");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LiveActionCatalogue, ThePageListensToExactlyTheNamesTheProgramSends) {
  const std::string text = page_catalogue();
  // The frozen LIVE object: NAME: 'NAME', one per line.
  const auto start = text.find("LIVE = Object.freeze({");
  ASSERT_NE(start, std::string::npos);
  const auto end = text.find("});", start);
  ASSERT_NE(end, std::string::npos);
  re2::StringPiece body(text.data() + start, end - start);

  std::set<std::string> page;
  std::string key, value;
  const RE2 entry(R"((\w+):\s*'(\w+)')");
  while (RE2::FindAndConsume(&body, entry, &key, &value)) {
    EXPECT_EQ(key, value) << "the page's constant names another action";
    page.insert(value);
  }
  std::set<std::string> program;
  for (auto name : kiosdeck::livequeue::actions::ALL) program.emplace(name);
  EXPECT_EQ(page, program);
}

}  // namespace
