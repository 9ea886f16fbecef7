// Session files whose streams Python's pickler wrote: repeated keys and texts are memo gets, which a
// reader charging every fetched text as a fresh one took for a stream built to expand.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "pcookies/canonical_reader.h"
#include "pcookies/session_cipher.h"
#include "pcookies/session_file.h"
#include "pcookies_python_pickles.h"
#include "support/temp_dir.h"

namespace kiosdeck::pcookies {
namespace {

TEST(PicklerSessions, MemoHeavyCookieListsReadFullyAndCorrectly) {
  struct Case {
    std::size_t count;
    bool shared;
  };
  const Case cases[] = {{300, false}, {600, false}, {2000, false}, {300, true}, {600, true}, {2000, true}};
  kiosdeck::testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + (c.shared ? " cookies, every repeated text shared" : " cookies"));
    const auto pickle = pickler::python_pickle(c.count, c.shared);
    ASSERT_EQ(pickle.cookies.size(), c.count);
    // The fixture really leans on the memo: it is well below what the writer, which fetches nothing,
    // makes of the same list.
    EXPECT_LT(pickle.stream.size() * 10, encode_object_stream(pickle.cookies).size() * 9);

    const auto file = dir / "session_7.kds";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << seal_session_payload(pickle.stream, session_file_key(), std::string(16, '\x42'));
    const CookieList back = read_cookies(file);
    ASSERT_EQ(back.size(), c.count);
    EXPECT_EQ(back, pickle.cookies);
    EXPECT_EQ(cookie_to_json(back.back()).dump(), cookie_to_json(pickle.cookies.back()).dump()) << "key order and value kinds";

    // Both readers take it, and give the same list.
    const auto fast = read_canonical_stream(pickle.stream);
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(*fast, back);
    EXPECT_EQ(decode_object_stream_generally(pickle.stream), back);
  }
}

}  // namespace
}  // namespace kiosdeck::pcookies
