// The Bukalapak home page's two patterns on a 5 MB page: finding, decoding and parsing the user object
// and finding the access token, against one plain memchr scan over the same bytes (the floor: reading
// the page once). Two page shapes: many short lines with the statements near the end, and one 5 MB
// line (a minified page) with the statements in its middle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

// The bench links only the core; the page builders of the test fake are compiled in here.
#include "fakes/bukalapak_fake.h"
#include "fakes/fake_http_server.h"

#include "bench_timing.h"
#include "crawler/bukalapak_page.h"

namespace {

using kiosdeck::testing::BukalapakFake;

constexpr size_t PAGE_BYTES = 5u << 20;

std::string lined_page() {
  std::string page;
  const std::string line = "<div class=\"product-card\"><a href=\"/p/sepatu-lari-42\">Sepatu lari pria ukuran 42</a></div>\n";
  while (page.size() < PAGE_BYTES) page += line;
  page += BukalapakFake::page({BukalapakFake::user_statement(BukalapakFake::healthy_user()),
                               BukalapakFake::token_statement(BukalapakFake::ACCESS_TOKEN)});
  return page;
}

std::string one_line_page() {
  std::string half;
  const std::string chunk = "<div class=\"c\"><span>Rp 125.000</span><img src=\"/i/1.jpg\"></div>";
  while (half.size() < PAGE_BYTES / 2) half += chunk;
  return half + BukalapakFake::user_statement(BukalapakFake::healthy_user()) +
         BukalapakFake::token_statement(BukalapakFake::ACCESS_TOKEN) + half;
}

// Keeps results alive so the compiler cannot drop the work.
volatile size_t sink = 0;

void report(const char* shape, const std::string& page) {
  auto extract = [&] {
    const auto user = kiosdeck::crawler::find_user_object(page);
    const auto token = kiosdeck::crawler::find_access_token(page);
    if (user["name"] != BukalapakFake::STORE_NAME || token != BukalapakFake::ACCESS_TOKEN) {
      std::fprintf(stderr, "%s: wrong extraction\n", shape);
      std::exit(1);
    }
    sink = sink + token.size();
  };
  auto scan = [&] {
    // A byte the page never holds: memchr reads every byte once.
    sink = sink + (std::memchr(page.data(), '\x01', page.size()) == nullptr ? 1 : 0);
  };
  auto prefix = [&] {
    // The floor of any search for the statement: finding its fixed opening.
    static const std::string opening = "var USER=JSON.parse(atob('";
    sink = sink + (::memmem(page.data(), page.size(), opening.data(), opening.size()) != nullptr ? 1 : 0);
  };
  const auto medians = kiosdeck::bench::interleaved_medians_ns<3>(
      60, {std::function<void()>(scan), std::function<void()>(prefix), std::function<void()>(extract)});
  std::printf("%s (%.1f MB): memchr scan %.3f ms, memmem of the opening %.3f ms, user object + token %.3f ms; "
              "ratio %.2f to the scan, %.2f to memmem (target <= 5)\n",
              shape, static_cast<double>(page.size()) / (1 << 20), medians[0] / 1e6, medians[1] / 1e6, medians[2] / 1e6,
              medians[2] / medians[0], medians[2] / medians[1]);
}

}  // namespace

int main() {
  report("many lines, statements at the end", lined_page());
  report("one line, statements in the middle", one_line_page());
  return 0;
}
