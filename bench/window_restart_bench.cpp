// A switch of the main browser window that starts the window anew (another profile's own folder,
// with browser storage kept apart) against a switch that keeps it (the shared folder), on Debian's
// headless Chromium against a loopback seller page. No target: the ratio is reported.
#include <cstdio>

#include "bench_timing.h"
#include "database/setting_model.h"
#include "window_bench_program.h"

using namespace kiosdeck;

namespace {

// Median time of one switch, alternating between two profiles.
double switch_median_ns(int runs) {
  int turn = 0;
  return bench::median_ns(runs, [&] {
    process::MainProcess::switch_profile(kiosdeck::bench::shopee_profile(1 + (turn++ % 2)));
  });
}

}  // namespace

int main() {
  bench::WindowBenchProgram window("kiosdeck-restart-bench");

  constexpr int RUNS = 10;
  database::SettingModel::update_setting(database::BROWSER_ISOLATION, false);
  const double kept = switch_median_ns(RUNS);
  database::SettingModel::update_setting(database::BROWSER_ISOLATION, true);
  const double restarted = switch_median_ns(RUNS);
  std::printf("switch that starts the window anew: %.1f ms, switch that keeps it: %.1f ms, ratio %.2f (reported)\n",
              restarted / 1e6, kept / 1e6, restarted / kept);

  window.finish();
}
