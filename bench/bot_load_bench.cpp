// The running program under the bot's full load: 10,000 active Shopee profiles stored (each with its
// session file), `bot_multiple_process` = 50, a loopback seller centre that answers every request
// after 20 ms, and three pages on the live channel reading every message.
//
// What a pass is: the bot's loop takes the 50 active profiles checked least recently, refreshes them
// at once on its 50 checkers, writes the pass's updates in one flush and then pauses 3 seconds (a
// fixed pause of the program) before the next pass. So 20 passes refresh 1,000 of the 10,000
// profiles, each pass selecting from all 10,000 rows; a sweep over every profile would take 200
// passes, over ten minutes of pauses alone.
//
// Printed, each with its target:
//  - pass time / latency-bound ideal (target <= 1.10). A pass's time runs from the end of the
//    previous pause (for the first pass: the loop's "Started..." line) to its "saved data..." line,
//    so it holds the selection, the refreshes and the flush, and no pause. Its ideal is the time
//    the seller centre's latency alone forces: a pass of P profiles runs them ceil(P / 50) at a time,
//    each Shopee check makes its 6 requests one after the other, and each answer takes 20 ms, so
//    ideal = ceil(P / 50) x 6 x 20 ms (120 ms for a pass of 50). The ratio is the sum of the pass
//    times over the sum of the ideals; the median and the slowest pass are shown beside it.
//  - live messages lost: for each page and each pass, the `UPDATED_PROFILE` messages it received for
//    that pass's profiles against the number of profiles the pass refreshed (target: none lost).
//  - resident size of the program after pass 10 and after pass 20, and their ratio (target <= 1.05).
// Alerts are switched off, so no sound player is started for the counters that rise on first check.
//
//  - the program's CPU time per check / the CPU time of a bare Shopee check (target <= 1.3): the
//    same check with the same session file against the same fake and its 20 ms answers, run here on
//    its own, so that what the bot spends around a check (selection, refresh, flush, log, live
//    messages) shows beside it. The bare check without the latency is shown next to it.
//
// Also shown, to tell where a pass's time goes: how much later than 20 ms the fake answered (it
// serves every connection from one thread, on the same cores), the median flush, the CPU time per
// check of the program and of this bench, and the machine's load average (other work on these
// cores stretches every pass).
//
// Usage: bot_load_bench [--in-memory] [profiles [passes [path/to/kiosdeck]]]
//   defaults 10000 profiles and 20 passes (memory read after passes/2 and after passes); at least
//   100 profiles, so two passes in a row never share a profile; the program defaults to the
//   kiosdeck beside this bench's folder. --in-memory keeps the installation (database and session
//   files) in memory-backed /dev/shm, so the flush's disk syncs drop out of the pass time.
//   A quick run: bot_load_bench 500 6
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "bench_fixtures.h"
#include "shopee_profiles.h"
#include "configs/constants.h"
#include "crawler/profile_check.h"
#include "database/connection.h"
#include "database/database_path.h"
#include "database/profile_model.h"
#include "fakes/shopee_seller_fake.h"
#include "pcookies/session_file.h"
#include "support/program_runner.h"
#include "support/web_client.h"

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;
using kiosdeck::bench::load_average;
using kiosdeck::bench::verdict;
using kiosdeck::testing::ProgramRunner;

constexpr int CHECKERS = 50;
constexpr int REQUESTS_PER_CHECK = 6;
constexpr auto LATENCY = 20ms;
constexpr int PAGES = 3;

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// User and system CPU time of a process so far, in milliseconds.
double cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto after_name = text.rfind(')');
  if (after_name == std::string::npos) return 0;
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::strtod(field.c_str(), nullptr);  // utime, stime
  }
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One log line with its time: "yyyy-mm-dd HH:MM:SS,mmm<TAB>logger<TAB>level<TAB>message".
struct TimedRecord {
  double ms = 0;  // from an arbitrary origin; only differences are used
  std::string logger;
  std::string message;
};

std::vector<TimedRecord> bot_records(const std::string& text) {
  std::vector<TimedRecord> out;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line still being written
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const auto t1 = line.find('\t');
    const auto t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    const auto t3 = t2 == std::string::npos ? t2 : line.find('\t', t2 + 1);
    if (t3 == std::string::npos || t1 != 23) continue;  // an error's detail line
    std::tm when{};
    int millis = 0;
    if (std::sscanf(line.c_str(), "%4d-%2d-%2d %2d:%2d:%2d,%3d", &when.tm_year, &when.tm_mon, &when.tm_mday, &when.tm_hour,
                    &when.tm_min, &when.tm_sec, &millis) != 7)
      continue;
    when.tm_year -= 1900;
    when.tm_mon -= 1;
    // As if UTC: the differences stay right (a clock change during a run is not allowed for).
    const double seconds = static_cast<double>(::timegm(&when));
    out.push_back({seconds * 1000.0 + millis, line.substr(t1 + 1, t2 - t1 - 1), line.substr(t3 + 1)});
  }
  return out;
}

// One pass of the bot as its log lines tell it.
struct Pass {
  std::vector<long long> ids;  // selected, in selection order
  double start_ms = 0;         // end of the previous pause, or the loop's start
  double saving_ms = 0;        // the flush began
  double saved_ms = 0;         // the flush committed
};

std::vector<Pass> passes_of(const std::vector<TimedRecord>& records) {
  std::vector<Pass> passes;
  double next_start = -1;
  for (const auto& r : records) {
    if (r.logger != "kiosdeck.botengine") continue;
    if (r.message == "Started...") {
      next_start = r.ms;
    } else if (r.message.rfind("Memproses profile: [", 0) == 0) {
      Pass pass;
      pass.start_ms = next_start;
      const std::string list = r.message.substr(20);
      for (std::size_t at = 0; at < list.size();) {
        char* end = nullptr;
        const long long id = std::strtoll(list.c_str() + at, &end, 10);
        if (end == list.c_str() + at) break;
        pass.ids.push_back(id);
        at = static_cast<std::size_t>(end - list.c_str()) + 2;  // past ", "
      }
      passes.push_back(std::move(pass));
    } else if (r.message == "saving update to database..." && !passes.empty() && passes.back().saving_ms == 0) {
      passes.back().saving_ms = r.ms;
    } else if (r.message == "saved data..." && !passes.empty() && passes.back().saved_ms == 0) {
      passes.back().saved_ms = r.ms;
    } else if (r.message.rfind("--- Delaying ", 0) == 0) {
      next_start = r.ms + 1000.0 * std::strtod(r.message.c_str() + 13, nullptr);
    }
  }
  return passes;
}

// Counts the passes the program has flushed by reading only what its log gained since the last
// look, so that watching costs this bench (and the cores it shares with the program) next to nothing.
class PassWatcher {
 public:
  explicit PassWatcher(fs::path log) : log_(std::move(log)) {}

  bool wait_for(int passes, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (count() >= passes) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

 private:
  int count() {
    std::ifstream in(log_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(read_));
    std::string gained((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto last_line_end = gained.rfind('\n');
    if (last_line_end == std::string::npos) return saved_;
    gained.resize(last_line_end + 1);  // a line still being written waits for the next look
    read_ += gained.size();
    static constexpr std::string_view mark = "\tkiosdeck.botengine\tINFO\tsaved data...\n";
    for (auto at = gained.find(mark); at != std::string::npos; at = gained.find(mark, at + 1)) ++saved_;
    return saved_;
  }

  fs::path log_;
  std::size_t read_ = 0;
  int saved_ = 0;
};

// One page of the web interface: reads every message and keeps the ids of the `UPDATED_PROFILE`
// rows in the order they came. Runs on the clients' own io_context thread.
struct Page : std::enable_shared_from_this<Page> {
  explicit Page(asio::io_context& io) : ws(io) {}
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::atomic<bool> ending{false};  // set by the main thread before it shuts the connection
  std::mutex mutex;  // guards ids, logged_in, unreadable and closed: read by the main thread
  std::vector<long long> ids;
  long logged_in = 0;
  long unreadable = 0;
  bool closed = false;

  void read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        std::lock_guard lock(self->mutex);
        self->closed = !self->ending;
        return;
      }
      const std::string text = beast::buffers_to_string(self->buffer.data());
      self->buffer.consume(self->buffer.size());
      self->take(text);
      self->read();
    });
  }

  void take(const std::string& text) {
    if (text == "connected") return;
    const auto message = nlohmann::json::parse(text, nullptr, false);
    std::lock_guard lock(mutex);
    if (message.is_discarded() || !message.is_object()) {
      ++unreadable;
      return;
    }
    if (message.value("action", "") != "UPDATED_PROFILE") return;
    const auto& row = message["data"];
    if (!row.is_object() || !row.contains("Id") || !row["Id"].is_number_integer()) {
      ++unreadable;
      return;
    }
    ids.push_back(row["Id"].get<long long>());
    if (row.value("Loggenin", 0) == 1) ++logged_in;
  }
};

// For one page: how many of each pass's refreshed profiles it was told about. The messages of a
// pass all come before those of the next (the flush and the pause lie between), so the page's
// sequence is cut pass by pass; a profile can appear only once in a pass.
std::vector<int> received_per_pass(const std::vector<long long>& received, const std::vector<Pass>& passes,
                                   std::size_t* left_over) {
  std::vector<int> counts;
  std::size_t at = 0;
  for (const auto& pass : passes) {
    const std::set<long long> wanted(pass.ids.begin(), pass.ids.end());
    std::set<long long> seen;
    while (at < received.size() && wanted.count(received[at]) && !seen.count(received[at])) seen.insert(received[at++]);
    counts.push_back(static_cast<int>(seen.size()));
  }
  *left_over = received.size() - at;
  return counts;
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}


}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool in_memory = !args.empty() && args.front() == "--in-memory";
  if (in_memory) args.erase(args.begin());
  const int profiles = args.size() > 0 ? std::atoi(args[0].c_str()) : 10000;
  const int passes_wanted = args.size() > 1 ? std::atoi(args[1].c_str()) : 20;
  if (profiles < 2 * CHECKERS || passes_wanted < 2) {
    std::fprintf(stderr, "usage: bot_load_bench [--in-memory] [profiles >= %d [passes >= 2 [path/to/kiosdeck]]]\n",
                 2 * CHECKERS);
    return 2;
  }
  const fs::path program = args.size() > 2 ? fs::absolute(args[2])
                                           : fs::canonical("/proc/self/exe").parent_path().parent_path() / "kiosdeck";
  if (!fs::exists(program)) {
    std::fprintf(stderr, "no program at %s\n", program.c_str());
    return 1;
  }
  ::setenv("KIOSDECK_BINARY", program.c_str(), 1);
  const int memory_first = passes_wanted / 2;

  kiosdeck::testing::ShopeeSellerFake fake;
  fake.server().set_latency(LATENCY);

  const fs::path root = (in_memory ? fs::path("/dev/shm") : fs::temp_directory_path()) / ("kiosdeck-load-bench-" + std::to_string(::getpid()));
  const fs::path work = root / "work", appdata = root / "appdata", temp = root / "temp";
  for (const auto& folder : {work, appdata, temp}) fs::create_directories(folder);
  ::setenv("APPDATA", appdata.c_str(), 1);
  ::setenv("TEMP", temp.c_str(), 1);
  const auto constants = kiosdeck::configs::build_constants();
  fs::create_directories(constants.SESSIONS_PATH);
  const auto stored_at = std::chrono::steady_clock::now();
  kiosdeck::database::set_database_path(constants.APP_DATABASE);
  kiosdeck::database::ProfileModel::install(false);
  kiosdeck::bench::store_shopee_profiles(constants, profiles);
  std::printf("stored %d profiles with session files in %.1f s\n", profiles,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - stored_at).count());
  std::fflush(stdout);

  const int port = kiosdeck::testing::free_port();
  std::ofstream(work / "config.json") << "{\"port\": " << port << "}";
  int status = 0;
  {
    ProgramRunner runner(work, {"silent"},
                         {{"APPDATA", appdata.string()},
                          {"TEMP", temp.string()},
                          {"PATH", "/usr/bin:/bin"},
                          {"KIOSDECK_SHOPEE_SELLER_ORIGIN", fake.origin()}});
    if (!runner.wait_for_output("Ready on port " + std::to_string(port), 60s)) {
      std::fprintf(stderr, "the program did not start:\n%s\n", runner.output().c_str());
      return 1;
    }
    const auto api = [&](const std::string& method, const std::string& target, const std::string& body = {}) {
      const auto reply = kiosdeck::testing::http_request(static_cast<std::uint16_t>(port), method, target, {}, body);
      if (!reply || reply->status != 200 || reply->body.find("\"success\": true") == std::string::npos) {
        std::fprintf(stderr, "%s %s failed: %s\n", method.c_str(), target.c_str(), reply ? reply->body.c_str() : "no answer");
        return false;
      }
      return true;
    };

    // Three pages, read on their own thread.
    asio::io_context client_io;
    std::vector<std::shared_ptr<Page>> pages;
    const std::string host = "localhost:" + std::to_string(port);
    for (int i = 0; i < PAGES; ++i) {
      auto page = std::make_shared<Page>(client_io);
      beast::get_lowest_layer(page->ws).connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
      page->ws.handshake(host, "/ws");
      page->read();
      pages.push_back(page);
    }
    std::thread clients([&] { client_io.run(); });

    const fs::path log = work / "kiosdeck.log";
    long after_start = 0, after_first = 0, after_second = 0;
    double cpu_first = 0, cpu_second = 0, own_first = 0, own_second = 0;
    bool ran = api("GET", "/api/bot/status");
    std::this_thread::sleep_for(500ms);
    after_start = resident_kib(runner.pid());
    ran = ran &&
          api("PUT", "/api/settings", "{\"notification_enable\": false, \"bot_multiple_process\": " + std::to_string(CHECKERS) + "}") &&
          api("GET", "/api/bot/start");
    // A pass lasts well under a minute even on a loaded machine; its pause is 3 s.
    const auto limit = std::chrono::seconds(60 * passes_wanted);
    PassWatcher watcher(log);
    ran = ran && watcher.wait_for(memory_first, limit);
    if (ran) {
      after_first = resident_kib(runner.pid());
      cpu_first = cpu_ms(runner.pid());
      own_first = cpu_ms(::getpid());
    }
    ran = ran && watcher.wait_for(passes_wanted, limit);
    if (ran) {
      after_second = resident_kib(runner.pid());
      cpu_second = cpu_ms(runner.pid());
      own_second = cpu_ms(::getpid());
    }
    // Stopped in the pause after the last measured pass: no further pass begins.
    ran = api("GET", "/api/bot/stop") && ran;
    std::this_thread::sleep_for(1s);  // the drain writes every queued message within 100 ms
    const std::string load_at_end = load_average();
    for (auto& page : pages) {
      page->ending = true;
      beast::error_code ignored;
      beast::get_lowest_layer(page->ws).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    }
    client_io.stop();
    clients.join();
    runner.send_signal(SIGINT);
    runner.wait_exit(60s);
    if (!ran) {
      std::fprintf(stderr, "the run did not complete; program output:\n%s\n", runner.output().c_str());
      return 1;
    }

    auto passes = passes_of(bot_records(read_text(log)));
    if (passes.size() > static_cast<std::size_t>(passes_wanted)) passes.resize(static_cast<std::size_t>(passes_wanted));
    std::vector<double> times, ideals, ratios, flushes;
    std::size_t checked = 0;
    for (const auto& pass : passes) {
      const double ideal = std::ceil(static_cast<double>(pass.ids.size()) / CHECKERS) * REQUESTS_PER_CHECK *
                           std::chrono::duration<double, std::milli>(LATENCY).count();
      times.push_back(pass.saved_ms - pass.start_ms);
      ideals.push_back(ideal);
      ratios.push_back(times.back() / ideal);
      flushes.push_back(pass.saved_ms - pass.saving_ms);
      checked += pass.ids.size();
    }
    double total_time = 0, total_ideal = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
      total_time += times[i];
      total_ideal += ideals[i];
    }
    const double ratio = total_time / total_ideal;
    const double slowest = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
    const auto requests_made = fake.server().requests().size();
    const double requests_per_check = static_cast<double>(requests_made) / static_cast<double>(checked);
    // The fake answers from one thread: under load its answers come later than the 20 ms asked.
    const double fake_late_ms =
        std::chrono::duration<double, std::milli>(fake.server().total_service_time()).count() /
            static_cast<double>(std::max<std::size_t>(1, requests_made)) -
        std::chrono::duration<double, std::milli>(LATENCY).count();

    std::printf("bot load: %d profiles, %d checkers, %d passes of %zu profiles each (the last measured pass included), "
                "%d pages, %lld ms per answer\n",
                profiles, CHECKERS, passes_wanted, passes.empty() ? 0 : passes.front().ids.size(), PAGES,
                static_cast<long long>(LATENCY.count()));
    std::printf("  installation in %s; machine load average at the end: %s\n", root.parent_path().c_str(), load_at_end.c_str());
    std::printf("  seller centre requests per check: %.2f (a healthy Shopee check makes %d); the fake's answers came "
                "%.2f ms later than %lld ms on average (%.1f ms per check of %d requests)\n",
                requests_per_check, REQUESTS_PER_CHECK, fake_late_ms, static_cast<long long>(LATENCY.count()),
                fake_late_ms * REQUESTS_PER_CHECK, REQUESTS_PER_CHECK);
    std::printf("  pass time / ideal (ceil(P / %d) x %d requests x %lld ms): %.3f over %zu passes (%.0f ms / %.0f ms); "
                "median pass %.3f, slowest %.3f (target <= 1.10): %s\n",
                CHECKERS, REQUESTS_PER_CHECK, static_cast<long long>(LATENCY.count()), ratio, passes.size(), total_time,
                total_ideal, median_of(ratios), slowest, verdict(ratio <= 1.10));

    // A bare check on this thread, against the same fake and one of the same session files: first as
    // the bot makes it (each answer after 20 ms), the floor the target is measured against, then
    // without the latency, which shows what waiting for the answers costs by itself.
    ::setenv("KIOSDECK_SHOPEE_SELLER_ORIGIN", fake.origin().c_str(), 1);
    kiosdeck::configs::set_constants(kiosdeck::configs::build_constants());
    const fs::path bare_session = kiosdeck::configs::constants().profile_cookie_file("1");
    const auto bare_check = [&] {
      kiosdeck::crawler::ProfileCheck checker(bare_session);
      (void)checker.cek_status("shopee");
    };
    const double bare_check_ms = kiosdeck::bench::median_cpu_ns(20, bare_check) / 1e6;
    fake.server().set_latency(std::chrono::milliseconds(0));
    const double bare_unpaced_ms = kiosdeck::bench::median_cpu_ns(40, bare_check) / 1e6;

    std::size_t checked_between = 0;
    for (std::size_t k = static_cast<std::size_t>(memory_first); k < passes.size(); ++k) checked_between += passes[k].ids.size();
    const double between = static_cast<double>(std::max<std::size_t>(1, checked_between));
    std::printf("  where a pass's time goes: its flush (one transaction) median %.0f ms; CPU time per check %.2f ms in the "
                "program and %.2f ms in this bench's fake seller centre and pages (passes %d to %d, %ld CPUs online)\n",
                median_of(flushes), (cpu_second - cpu_first) / between, (own_second - own_first) / between,
                memory_first + 1, passes_wanted, ::sysconf(_SC_NPROCESSORS_ONLN));
    const double per_check_ms = (cpu_second - cpu_first) / between;
    const double cost_ratio = per_check_ms / bare_check_ms;
    std::printf("  CPU per check / a bare Shopee check with the same 20 ms answers: %.2f ms / %.2f ms = %.2f (target <= 1.3): "
                "%s; the bare check without the latency: %.2f ms (ratio %.2f)\n",
                per_check_ms, bare_check_ms, cost_ratio, verdict(cost_ratio <= 1.3), bare_unpaced_ms, per_check_ms / bare_unpaced_ms);

    int lost_total = 0, passes_with_loss = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      std::lock_guard lock(pages[p]->mutex);
      std::size_t left_over = 0;
      const auto counts = received_per_pass(pages[p]->ids, passes, &left_over);
      int lost = 0, short_passes = 0;
      for (std::size_t k = 0; k < passes.size(); ++k) {
        const int missing = static_cast<int>(passes[k].ids.size()) - counts[k];
        lost += missing;
        short_passes += missing > 0 ? 1 : 0;
      }
      lost_total += lost;
      passes_with_loss += short_passes;
      std::printf("  page %zu: %zu UPDATED_PROFILE received (%ld logged in), %d of %zu refreshed profiles missing in %d "
                  "passes, %zu not matching a pass, %ld unreadable%s\n",
                  p + 1, pages[p]->ids.size(), pages[p]->logged_in, lost, checked, short_passes, left_over,
                  pages[p]->unreadable, pages[p]->closed ? ", closed by the program" : "");
    }
    std::printf("  live messages lost: %d over %d pages x %zu passes (%d page-passes short) (target: none lost): %s\n",
                lost_total, PAGES, passes.size(), passes_with_loss, verdict(lost_total == 0));

    const double growth = static_cast<double>(after_second) / static_cast<double>(after_first);
    std::printf("  resident size: %ld KiB after start, %ld KiB after pass %d, %ld KiB after pass %d\n", after_start,
                after_first, memory_first, after_second, passes_wanted);
    std::printf("  resident size after pass %d / after pass %d: %.3f (target <= 1.05): %s\n", passes_wanted, memory_first,
                growth, verdict(growth <= 1.05));
    status = ratio <= 1.10 && lost_total == 0 && growth <= 1.05 ? 0 : 3;
  }
  fake.server().stop();
  fs::remove_all(root);
  return status;
}
