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

#include "app/kiosdeck_app.h"
#include "bench_timing.h"
#include "configs/constants.h"
#include "httpclient/http_session.h"
#include "httpserver/application.h"
#include "platform/executables.h"
#include "process/main_process.h"
#include "process/process_table.h"
#include "support/test_browser.h"

using namespace kiosdeck;
using namespace std::chrono_literals;

namespace {

class PageHandler : public httpserver::Handler {
 public:
  void handle(const std::shared_ptr<httpserver::Exchange>& exchange) override {
    exchange->finish(httpserver::text_response(200, "seller centre"));
  }
};

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

}  // namespace

int main() {
  const auto root = std::filesystem::temp_directory_path() / ("kiosdeck-capture-bench-" + std::to_string(::getpid()));
  setenv(process::EXTRA_ARGS_VARIABLE, testing::TEST_BROWSER_ARGS, 1);

  httpserver::Application seller({{"/.*", std::make_shared<PageHandler>()}});
  std::string error;
  if (!seller.listen(0, &error)) return std::fprintf(stderr, "seller: %s\n", error.c_str()), 1;
  std::thread seller_loop([&] { seller.run(); });

  configs::Constants c = configs::build_constants();
  c.APP_DATA_PATH = root / "data";
  c.APP_DATABASE = c.APP_DATA_PATH / "database.db";
  c.SESSIONS_PATH = c.APP_DATA_PATH / "Sessions";
  c.TEMP_PATH = root / "temp";
  c.CHROME_PROFILES_DIR = c.TEMP_PATH / "Chrome";
  c.CHROMEDRIVER_PATH = "/usr/bin/chromedriver";
  c.CHROME_BINARY = "/usr/bin/chromium";
  c.SHOPEE_SELLER_ORIGIN = "http://localhost:" + std::to_string(seller.port());
  configs::set_constants(c);

  app::KiosDeckApp program(root / "html");
  if (!program.server().listen(0, &error)) return std::fprintf(stderr, "program: %s\n", error.c_str()), 1;
  program.app_initialize();  // starts the capture timer
  std::thread program_loop([&] { program.server().run(); });

  process::MainProcess::create_process();
  process::MainProcess::switch_profile({{"Id", 1}, {"Type", "shopee"}});
  auto& driver = process::MainProcess::process_item()->driver();
  const auto expiry = std::chrono::duration_cast<std::chrono::seconds>((std::chrono::system_clock::now() + 24h).time_since_epoch()).count();
  for (int i = 0; i < 50; ++i)
    driver.add_cookie({{"name", "SPC_COOKIE_" + std::to_string(i)}, {"value", std::string(60, char('a' + i % 26))},
                       {"path", "/"}, {"expiry", expiry}});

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

  process::MainProcess::shutdown();
  program.server().stop();
  seller.stop();
  program_loop.join();
  seller_loop.join();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::fflush(stdout);
  std::_Exit(0);
}
