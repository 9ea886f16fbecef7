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

// The bench links only the core; the loopback fakes the tests use are compiled in here.
#include "../tests/fakes/fake_http_server.cpp"
#include "../tests/fakes/shopee_seller_fake.cpp"

#include "botengine/parallel_method.h"
#include "configs/constants.h"
#include "database/database_path.h"
#include "database/profile_model.h"
#include "database/setting_model.h"
#include "bench_fixtures.h"
#include "pcookies/session_file.h"
#include "prettylog/setup.h"

namespace {

using kiosdeck::bench::cookie;

using kiosdeck::botengine::ParallelMethod;
using kiosdeck::testing::ShopeeSellerFake;
using Clock = std::chrono::steady_clock;

constexpr int PROFILES = 200;
constexpr auto LATENCY = std::chrono::milliseconds(20);
constexpr int REQUESTS_PER_CHECK = 6;

// Counts the passes the bot has finished; the end hook runs on the loop's thread.
class PassClock {
 public:
  void pass_done() {
    {
      std::lock_guard lock(mutex_);
      ++passes_;
      last_ = Clock::now();
    }
    changed_.notify_all();
  }
  Clock::time_point wait_for(int passes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return passes_ >= passes; });
    return last_;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    passes_ = 0;
  }

 private:
  std::mutex mutex_;  // guards passes_ and last_
  std::condition_variable changed_;
  int passes_ = 0;
  Clock::time_point last_;
};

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

// One installation: 200 active Shopee profiles with session files, in its own folders.
struct Place {
  std::string name;
  std::filesystem::path root;
  kiosdeck::configs::Constants constants;
};

void use(const Place& place) {
  kiosdeck::configs::set_constants(place.constants);
  kiosdeck::database::set_database_path(place.constants.APP_DATABASE);
  std::filesystem::current_path(place.root / "work");
}

Place install(const std::filesystem::path& parent, const std::string& origin) {
  namespace fs = std::filesystem;
  Place place{parent.string(), parent / ("kiosdeck-bot-bench-" + std::to_string(::getpid())), {}};
  fs::create_directories(place.root / "work" / "data");
  ::setenv("APPDATA", (place.root / "appdata").c_str(), 1);
  ::setenv("TEMP", (place.root / "temp").c_str(), 1);
  ::setenv("KIOSDECK_SHOPEE_SELLER_ORIGIN", origin.c_str(), 1);
  place.constants = kiosdeck::configs::build_constants();
  fs::create_directories(place.constants.SESSIONS_PATH);
  use(place);

  kiosdeck::database::ProfileModel::install(false);
  kiosdeck::database::SettingModel::install();
  kiosdeck::database::SettingModel::update_setting(kiosdeck::database::NOTIFICATION_ENABLE, false);

  const auto cookies = kiosdeck::bench::session_cookies(cookie("SPC_CDS", "5f1c2a9e-77aa-4b1e-9d1c-0c1b2a3d4e5f"), "SPC_X", 20);
  for (int i = 0; i < PROFILES; ++i) {
    kiosdeck::database::Row row = {{"Name", "Toko " + std::to_string(i)}, {"Type", "shopee"}};
    const auto id = kiosdeck::database::ProfileModel::insert(row);
    kiosdeck::pcookies::save_cookies(place.constants.profile_cookie_file(std::to_string(id)), cookies);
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
  const fs::path start_folder = fs::current_path();
  const fs::path log_folder = fs::temp_directory_path() / ("kiosdeck-bot-bench-log-" + std::to_string(::getpid()));
  fs::create_directories(log_folder);
  kiosdeck::prettylog::setup_logging(log_folder / "kiosdeck.log", kiosdeck::prettylog::Level::INFO, true);

  // The database where the program keeps it (a disk, where each flush commits with its syncs) and,
  // when the machine has one, in memory-backed /dev/shm, where only the bot's own work is left.
  // Every round sweeps each place with N = 5 and N = 20 in turn, so the machine's load (other
  // builds share these cores) weighs on all four alike.
  std::vector<Place> places{install(fs::temp_directory_path(), fake.origin())};
  if (fs::is_directory("/dev/shm")) places.push_back(install("/dev/shm", fake.origin()));
  constexpr int COUNTS[] = {5, 20};
  constexpr int ROUNDS = 5;
  std::vector<std::vector<double>> ratios(places.size() * 2);
  for (int round = -1; round < ROUNDS; ++round) {  // round -1 warms files and connections up
    for (std::size_t p = 0; p < places.size(); ++p) {
      use(places[p]);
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
                  places[p].name.c_str(), COUNTS[k], (PROFILES + COUNTS[k] - 1) / COUNTS[k], PROFILES, r[r.size() / 2],
                  r.front(), r.back());
    }
  }

  kiosdeck::prettylog::shutdown_logging();
  fake.server().stop();
  fs::current_path(start_folder);
  for (const auto& place : places) fs::remove_all(place.root);
  fs::remove_all(log_folder);
  return 0;
}
