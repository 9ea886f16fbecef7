// The live channel under sustained load: 3 pages connected, `UPDATED_PROFILE` messages (a refreshed
// profile row each, as the bot queues them) added to the program's own live queue at a steady
// 1,000 a second for 60 s, from one sending thread, while the drain writes at most 100 per 100 ms
// tick. 1,000 a second is the drain's whole capacity, so a tick that ran late or was skipped leaves
// a backlog the rest of the run cannot work off; the queue's peak length and the delay from queue
// to page show it.
//
// Printed, each with its target:
//  - every message delivered to every page, in queue order (target: all, in order);
//  - the event loop's CPU share: the loop thread's CPU time over the wall time, from the first
//    message queued to the last one read by every page (target <= 0.10).
// Also shown: the delay from queueing to a page's read (median, 99th percentile, worst) and the
// queue's peak length, sampled every 10 ms, and the machine's load average.
//
// Usage: live_channel_load_bench [seconds]   (default 60; e.g. 10 for a quick run)
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "httpserver/application.h"
#include "webhandlers/websocket/ws_broadcaster.h"
#include "bench_fixtures.h"
#include "live_channel_server.h"
#include "webhandlers/websocket/ws_handler.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;
using kiosdeck::bench::load_average;
using kiosdeck::bench::verdict;
using Clock = std::chrono::steady_clock;

constexpr int PAGES = 3;
constexpr int PER_SECOND = 1000;

double thread_cpu_s() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A profile row as a refresh composes it, numbered by the message's place in the queue.
nlohmann::ordered_json row(int n) {
  return {{"Id", n},
          {"Name", "Toko " + std::to_string(n % 10000)},
          {"Type", "shopee"},
          {"Username", "seller" + std::to_string(n % 10000)},
          {"Password", "kM3x9Q2vB7pL0aZ4wR8tY1uI6oP5sD3f"},
          {"Loggenin", 1},
          {"StoreName", "Toko Maju Jaya"},
          {"Saldo", 150000},
          {"NotifOrderPending", 4},
          {"NotifChat", 7},
          {"NotifComment", 0},
          {"IsActive", 1},
          {"LastUpdate", 0},
          {"LastCheck", "20261215131054"}};
}

// One page: reads every message, checks the running number and keeps each arrival time. Runs on
// the clients' io_context thread; the main thread reads the results after that thread has ended
// and `finished` counts the pages done.
struct Page : std::enable_shared_from_this<Page> {
  Page(asio::io_context& io, int total, std::atomic<int>& finished) : ws(io), total(total), finished(finished) {
    arrived.reserve(static_cast<std::size_t>(total));
  }
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  const int total;
  std::atomic<int>& finished;
  std::atomic<int> expected{0};  // also read by the main thread while waiting
  bool in_order = true;
  bool greeted = false;
  std::vector<Clock::time_point> arrived;

  void read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      const auto now = Clock::now();
      const std::string_view text(static_cast<const char*>(self->buffer.data().data()), self->buffer.size());
      if (!self->greeted) {
        self->greeted = text == "connected";
        self->in_order = self->in_order && self->greeted;
      } else {
        // {"action": "UPDATED_PROFILE", "data": {"Id": 123, ...}}
        const auto at = text.find("\"Id\": ");
        const int n = at == std::string_view::npos ? -1 : std::atoi(std::string(text.substr(at + 6, 12)).c_str());
        if (n != self->expected) self->in_order = false;
        self->arrived.push_back(now);
        if (++self->expected == self->total) {
          self->buffer.consume(self->buffer.size());
          ++self->finished;
          return;
        }
      }
      self->buffer.consume(self->buffer.size());
      self->read();
    });
  }
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[at];
}


}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds < 1) {
    std::fprintf(stderr, "usage: live_channel_load_bench [seconds >= 1]\n");
    return 2;
  }
  const int total = seconds * PER_SECOND;

  using kiosdeck::webhandlers::WSBroadcaster;
  kiosdeck::bench::LiveChannelServer server;

  asio::io_context client_io;
  std::atomic<int> finished{0};
  std::vector<std::shared_ptr<Page>> pages;
  const std::string host = "localhost:" + std::to_string(server.port());
  for (int i = 0; i < PAGES; ++i) {
    auto page = std::make_shared<Page>(client_io, total, finished);
    beast::get_lowest_layer(page->ws).connect({asio::ip::make_address("127.0.0.1"), server.port()});
    page->ws.handshake(host, "/ws");
    pages.push_back(page);
  }
  while (server.on_loop([] { return WSBroadcaster::client_count(); }) < static_cast<std::size_t>(PAGES)) {
    std::this_thread::sleep_for(1ms);
  }
  for (auto& page : pages) page->read();
  std::thread clients([&] { client_io.run(); });

  // The queue's length, sampled while the run lasts.
  std::atomic<bool> sampling{true};
  std::size_t peak_queue = 0;
  std::thread sampler([&] {
    while (sampling) {
      peak_queue = std::max(peak_queue, WSBroadcaster::queued_count());
      std::this_thread::sleep_for(10ms);
    }
  });

  // Each message is queued at its own time, one millisecond after the one before; a sender that
  // woke late catches up at once, so the rate over any second stays 1,000.
  std::vector<Clock::time_point> queued(static_cast<std::size_t>(total));
  const double cpu_before = server.on_loop([] { return thread_cpu_s(); });
  const auto start = Clock::now();
  for (int n = 0; n < total; ++n) {
    const auto due = start + std::chrono::microseconds(1'000'000LL * n / PER_SECOND);
    if (Clock::now() < due) std::this_thread::sleep_until(due);
    queued[static_cast<std::size_t>(n)] = Clock::now();
    WSBroadcaster::add_action_message("UPDATED_PROFILE", row(n));
  }
  const double send_s = std::chrono::duration<double>(Clock::now() - start).count();
  // Every page has its messages within a few ticks of the last one queued; a page that lost one
  // never finishes, so the wait is bounded.
  const auto give_up = Clock::now() + 30s;
  while (finished < PAGES && Clock::now() < give_up) std::this_thread::sleep_for(1ms);
  const double cpu_after = server.on_loop([] { return thread_cpu_s(); });
  const double wall_s = std::chrono::duration<double>(Clock::now() - start).count();
  sampling = false;
  sampler.join();
  const std::string load_at_end = load_average();

  for (auto& page : pages) {
    beast::error_code ignored;
    beast::get_lowest_layer(page->ws).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  }
  client_io.stop();
  clients.join();

  bool all_in_order = true;
  std::vector<double> delays_ms;
  delays_ms.reserve(static_cast<std::size_t>(total) * PAGES);
  for (const auto& page : pages) {
    all_in_order = all_in_order && page->in_order && page->expected == total;
    for (std::size_t n = 0; n < page->arrived.size(); ++n)
      delays_ms.push_back(std::chrono::duration<double, std::milli>(page->arrived[n] - queued[n]).count());
  }
  const double share = (cpu_after - cpu_before) / wall_s;

  std::printf("live channel load: %d pages, %d messages a second for %d s (%d messages, queued in %.2f s)\n", PAGES,
              PER_SECOND, seconds, total, send_s);
  std::printf("  machine load average at the end: %s\n", load_at_end.c_str());
  for (std::size_t p = 0; p < pages.size(); ++p)
    std::printf("  page %zu: %d of %d received, %s\n", p + 1, pages[p]->expected.load(), total,
                pages[p]->in_order ? "in queue order" : "OUT OF ORDER or unreadable");
  std::printf("  every message to every page in queue order (target: all, in order): %s\n", verdict(all_in_order));
  std::printf("  event loop CPU share: %.3f s CPU over %.2f s wall = %.4f (target <= 0.10): %s\n",
              cpu_after - cpu_before, wall_s, share, verdict(share <= 0.10));
  std::printf("  delay from queue to page: median %.1f ms, 99th percentile %.1f ms, worst %.1f ms; peak queue %zu "
              "messages (the drain's period is 100 ms)\n",
              percentile(delays_ms, 0.5), percentile(delays_ms, 0.99), percentile(delays_ms, 1.0), peak_queue);
  return all_in_order && share <= 0.10 ? 0 : 3;
}
