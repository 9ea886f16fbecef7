// Resident memory of the real program while the bot runs: 10,000 Shopee profiles stored (each with
// its session file), the bot started with 20 checkers against a loopback seller centre that answers
// every request after 20 ms. Printed: the resident size after 5 passes over the size right after
// start (target <= 1.5), and the change from pass 5 to pass 10 (target: no growth).
// Usage: bot_memory_bench [path/to/kiosdeck]   (default: the kiosdeck beside this bench's folder)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <unistd.h>

// The bench links only the core; the loopback fakes and the program runner the tests use are
// compiled in here.
#include "fakes/fake_http_server.h"
#include "fakes/shopee_seller_fake.h"
#include "support/program_runner.h"
#include "support/web_client.h"

#include "bench_fixtures.h"
#include "shopee_profiles.h"
#include "configs/constants.h"
#include "database/connection.h"
#include "database/profile_model.h"
#include "pcookies/session_file.h"
#include "support/installation.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kiosdeck::testing::ProgramRunner;

constexpr int PROFILES = 10000;
constexpr int CHECKERS = 20;

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The passes the program has finished, from the log line each pass writes after its flush.
int passes_done(const fs::path& log) {
  int count = 0;
  for (const auto& record : kiosdeck::testing::parse_log_records(kiosdeck::testing::read_file(log)))
    count += record.level == "INFO" && record.message == "saved data..." ? 1 : 0;
  return count;
}

bool wait_for_passes(const fs::path& log, int passes) {
  for (int i = 0; i < 6000; ++i) {  // 10 minutes at most
    if (passes_done(log) >= passes) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path program = argc > 1 ? fs::absolute(argv[1]) : fs::canonical("/proc/self/exe").parent_path().parent_path() / "kiosdeck";
  if (!fs::exists(program)) {
    std::fprintf(stderr, "no program at %s\n", program.c_str());
    return 1;
  }
  ::setenv("KIOSDECK_BINARY", program.c_str(), 1);

  kiosdeck::testing::ShopeeSellerFake fake;
  fake.server().set_latency(20ms);

  kiosdeck::testing::InstallationOptions options;
  options.log_level = kiosdeck::prettylog::Level::INFO;
  kiosdeck::testing::MonitorEnv installation(std::move(options));
  const fs::path work = installation.work();
  kiosdeck::bench::store_shopee_profiles(kiosdeck::configs::constants(), PROFILES);

  const int port = kiosdeck::testing::free_port();
  std::ofstream(work / "config.json") << "{\"port\": " << port << "}";
  ProgramRunner runner(work, {"silent"},
                       {{"APPDATA", std::getenv("APPDATA")},
                        {"TEMP", std::getenv("TEMP")},
                        {"PATH", "/usr/bin:/bin"},
                        {"KIOSDECK_SHOPEE_SELLER_ORIGIN", fake.origin()}});
  if (!runner.wait_for_output("Ready on port " + std::to_string(port))) {
    std::fprintf(stderr, "the program did not start:\n%s\n", runner.output().c_str());
    return 1;
  }
  const auto api = [&](const std::string& method, const std::string& target, const std::string& body = {}) {
    const auto reply = kiosdeck::testing::http_request(static_cast<std::uint16_t>(port), method, target, {}, body);
    if (!reply || reply->status != 200) {
      std::fprintf(stderr, "%s %s failed\n", method.c_str(), target.c_str());
      std::exit(1);
    }
  };
  // One answered request first, so the baseline includes the server's own warm state.
  api("GET", "/api/bot/status");
  std::this_thread::sleep_for(500ms);
  const long at_start = resident_kib(runner.pid());
  api("PUT", "/api/settings", "{\"notification_enable\": false, \"bot_multiple_process\": " + std::to_string(CHECKERS) + "}");
  api("GET", "/api/bot/start");
  const fs::path log = work / "kiosdeck.log";
  if (!wait_for_passes(log, 5)) return 1;
  const long after_5 = resident_kib(runner.pid());
  if (!wait_for_passes(log, 10)) return 1;
  const long after_10 = resident_kib(runner.pid());
  api("GET", "/api/bot/stop");
  runner.send_signal(SIGINT);
  runner.wait_exit();

  std::printf("resident size: %ld KiB after start, %ld KiB after 5 passes, %ld KiB after 10 passes "
              "(%d profiles, %d checkers, 20 ms per answer)\n",
              at_start, after_5, after_10, PROFILES, CHECKERS);
  std::printf("after 5 passes / after start: %.3f (target <= 1.5)\n", static_cast<double>(after_5) / static_cast<double>(at_start));
  std::printf("after 10 passes / after 5 passes: %.3f (target: no growth, 1.00)\n",
              static_cast<double>(after_10) / static_cast<double>(after_5));
  fake.server().stop();
  return 0;
}
