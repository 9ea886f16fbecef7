// A switch of the main browser window that starts the window anew (another profile's own folder,
// with browser storage kept apart) against a switch that keeps it (the shared folder), on Debian's
// headless Chromium against a loopback seller page. No target: the ratio is reported.
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/kiosdeck_app.h"
#include "bench_timing.h"
#include "configs/constants.h"
#include "database/setting_model.h"
#include "httpserver/application.h"
#include "process/main_process.h"
#include "process/process_table.h"
#include "support/test_browser.h"

using namespace kiosdeck;

namespace {

class PageHandler : public httpserver::Handler {
 public:
  void handle(const std::shared_ptr<httpserver::Exchange>& exchange) override {
    exchange->finish(httpserver::text_response(200, "seller centre"));
  }
};

// Median time of one switch, alternating between two profiles.
double switch_median_ns(int runs) {
  int turn = 0;
  return bench::median_ns(runs, [&] {
    process::MainProcess::switch_profile({{"Id", 1 + (turn++ % 2)}, {"Type", "shopee"}});
  });
}

}  // namespace

int main() {
  const auto root = std::filesystem::temp_directory_path() / ("kiosdeck-restart-bench-" + std::to_string(::getpid()));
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
  program.app_initialize();
  std::thread program_loop([&] { program.server().run(); });
  process::MainProcess::create_process();

  constexpr int RUNS = 10;
  database::SettingModel::update_setting(database::BROWSER_ISOLATION, false);
  const double kept = switch_median_ns(RUNS);
  database::SettingModel::update_setting(database::BROWSER_ISOLATION, true);
  const double restarted = switch_median_ns(RUNS);
  std::printf("switch that starts the window anew: %.1f ms, switch that keeps it: %.1f ms, ratio %.2f (reported)\n",
              restarted / 1e6, kept / 1e6, restarted / kept);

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
