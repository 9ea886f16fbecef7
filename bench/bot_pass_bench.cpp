// Bot passes over 200 Shopee profiles against a loopback seller centre that answers every request
// after 20 ms. A pass checks N profiles at once, each check making its six requests one after the
// other, so a pass can take no less than six answers' latency. Measured: the time of the passes
// (with no pause between them) over passes x 6 x 20 ms, for N = 5 and N = 20 (target <= 1.10).
// Each pass ends with its flush, a committed transaction: on a disk its syncs weigh on the ratio,
// so the database is also measured in memory-backed /dev/shm.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "fakes/fake_http_server.h"
#include "fakes/shopee_seller_fake.h"
#include "pass_clock.h"

#include "botengine/parallel_method.h"
#include "configs/constants.h"
#include "database/database_path.h"
#include "database/profile_model.h"
#include "database/setting_model.h"
#include "bench_fixtures.h"
#include "pcookies/session_file.h"
#include "prettylog/setup.h"
#include "support/installation.h"

namespace {

using kiosdeck::bench::cookie;
using kiosdeck::bench::PassClock;

using kiosdeck::botengine::ParallelMethod;
using kiosdeck::testing::MonitorEnv;
using kiosdeck::testing::ShopeeSellerFake;
using Clock = std::chrono::steady_clock;

constexpr int PROFILES = 200;
constexpr auto LATENCY = std::chrono::milliseconds(20);
constexpr int REQUESTS_PER_CHECK = 6;

// Every profile refreshed once with `children` checkers; returns the ratio to the latency floor.
double sweep(int children, PassClock& clock) {
  const int passes = (PROFILES + children - 1) / children;
  clock.reset();
  const auto start = Clock::now();
  ParallelMethod::start(children);
  const auto end = clock.wait_for(passes);
  ParallelMethod::stop();
  ParallelMethod::wait_loop_ended(std::chrono::minutes(5));
  const double seconds = std::chrono::duration<double>(end - start).count();
  const double floor = passes * REQUESTS_PER_CHECK * std::chrono::duration<double>(LATENCY).count();
  return seconds / floor;
}

// One installation with 200 active Shopee profiles and their session files, its folders under
// `parent`.
std::unique_ptr<MonitorEnv> install(const std::filesystem::path& parent, const std::string& origin) {
  kiosdeck::testing::InstallationOptions options;
  options.env = {{"KIOSDECK_SHOPEE_SELLER_ORIGIN", origin}};
  options.parent = parent;
  options.log_level = kiosdeck::prettylog::Level::INFO;
  options.encrypt_exceptions = true;
  auto place = std::make_unique<MonitorEnv>(std::move(options));
  kiosdeck::database::SettingModel::update_setting(kiosdeck::database::NOTIFICATION_ENABLE, false);

  const auto cookies = kiosdeck::bench::session_cookies(cookie("SPC_CDS", "5f1c2a9e-77aa-4b1e-9d1c-0c1b2a3d4e5f"), "SPC_X", 20);
  for (int i = 0; i < PROFILES; ++i) {
    const auto row = place->add_profile({{"Name", "Toko " + std::to_string(i)}, {"Type", "shopee"}});
    place->write_session(row["Id"], cookies);
  }
  return place;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  ShopeeSellerFake fake;
  fake.server().set_latency(LATENCY);
  PassClock clock;
  ParallelMethod::set_on_loop_item_end([&](const auto&) { clock.pass_done(); }, "pass_clock");
  ParallelMethod::set_looping_delay(std::chrono::milliseconds(0));
  std::vector<std::pair<std::string, std::unique_ptr<MonitorEnv>>> places;
  const std::string system_temp = fs::temp_directory_path().string();
  places.emplace_back(system_temp, install({}, fake.origin()));
  if (fs::is_directory("/dev/shm")) places.emplace_back("/dev/shm", install("/dev/shm", fake.origin()));
  constexpr int COUNTS[] = {5, 20};
  constexpr int ROUNDS = 5;
  std::vector<std::vector<double>> ratios(places.size() * 2);
  for (int round = -1; round < ROUNDS; ++round) {  // round -1 warms files and connections up
    for (std::size_t p = 0; p < places.size(); ++p) {
      places[p].second->use();
      for (int k = 0; k < 2; ++k) {
        const double ratio = sweep(COUNTS[k], clock);
        if (round >= 0) ratios[p * 2 + static_cast<std::size_t>(k)].push_back(ratio);
      }
    }
  }
  for (std::size_t p = 0; p < places.size(); ++p) {
    for (int k = 0; k < 2; ++k) {
      auto& r = ratios[p * 2 + static_cast<std::size_t>(k)];
      std::sort(r.begin(), r.end());
      std::printf("database in %-9s N = %2d: %2d passes over %d profiles; pass time / (passes x 6 x 20 ms) median %.4f, "
                  "best %.4f, worst %.4f (target <= 1.10)\n",
                  places[p].first.c_str(), COUNTS[k], (PROFILES + COUNTS[k] - 1) / COUNTS[k], PROFILES, r[r.size() / 2],
                  r.front(), r.back());
    }
  }

  fake.server().stop();
  while (!places.empty()) places.pop_back();  // each installation restores what the one before set
  return 0;
}
