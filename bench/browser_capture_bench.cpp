// Cookie capture of the main browser window, on Debian's headless Chromium:
//  1. one capture tick with 50 cookies in the window (Get All Cookies and the session file write)
//     against one bare Get All Cookies round trip (target: at most 1.5);
//  2. the latency of GET /api/profiles (median and 99th percentile) while the capture runs every
//     second against the same with capture off (target: at most 1.2 each).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "configs/constants.h"
#include "httpclient/http_session.h"
#include "pcookies/cookie_json.h"
#include "platform/executables.h"
#include "process/main_process.h"
#include "window_bench_program.h"

using namespace kiosdeck;
using namespace std::chrono_literals;

namespace {

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

}  // namespace

int main() {
  bench::WindowBenchProgram window("kiosdeck-capture-bench");  // starts the capture timer
  auto& program = window.program();

  process::MainProcess::switch_profile(bench::shopee_profile(1));
  auto& driver = process::MainProcess::process_item()->driver();
  const auto expiry = std::chrono::duration_cast<std::chrono::seconds>((std::chrono::system_clock::now() + 24h).time_since_epoch()).count();
  for (int i = 0; i < 50; ++i)
    driver.add_cookie(pcookies::cookie_from_json({{"name", "SPC_COOKIE_" + std::to_string(i)},
                                                  {"value", std::string(60, char('a' + i % 26))},
                                                  {"path", "/"},
                                                  {"expiry", expiry}}));

  // 1. The tick against its unavoidable browser round trip. The capture timer is off meanwhile.
  process::MainProcess::set_capture_cookies(true);
  const auto [tick, bare] = bench::interleaved_medians_ns<2>(
      60, {[] { process::MainProcess::do_capture_cookies(); }, [&] { (void)driver.all_cookies(); }});
  std::printf("capture tick (50 cookies): %.2f ms, bare Get All Cookies: %.2f ms, ratio %.2f (target <= 1.5)\n",
              tick / 1e6, bare / 1e6, tick / bare);

  // 2. Loop responsiveness: blocks of requests with capture on and off in turn.
  httpclient::HttpSession http;
  const std::string url = "http://localhost:" + std::to_string(program.server().port()) + "/api/profiles";
  std::vector<double> on, off;
  for (int block = 0; block < 8; ++block) {
    const bool capture = block % 2 == 0;
    process::MainProcess::set_capture_cookies(capture);
    auto& samples = capture ? on : off;
    const auto until = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < until) {
      samples.push_back(bench::time_once_ns([&] { (void)http.get(url); }));
      std::this_thread::sleep_for(5ms);
    }
  }
  const double median_ratio = bench::median(on) / bench::median(off);
  const double p99_ratio = percentile(on, 0.99) / percentile(off, 0.99);
  std::printf("GET /api/profiles with capture on: median %.3f ms, p99 %.3f ms; off: median %.3f ms, p99 %.3f ms\n",
              bench::median(on) / 1e6, percentile(on, 0.99) / 1e6, bench::median(off) / 1e6, percentile(off, 0.99) / 1e6);
  std::printf("latency ratio on/off: median %.2f, p99 %.2f (target <= 1.2)\n", median_ratio, p99_ratio);

  window.finish();
}
