// The live channel under a burst: 100 pages connected, 10,000 live messages queued at once.
// Checks that every page receives all of them in queue order and prints the event loop's CPU
// time per message (and per frame written), against the drain's own budget of one message
// per millisecond (100 per 100 ms tick).
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "httpserver/application.h"
#include "webhandlers/websocket/ws_broadcaster.h"
#include "live_channel_server.h"
#include "webhandlers/websocket/ws_handler.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;

// Together these give 1,000,000 frames written by the loop in all (100 pages times 10,000
// messages), the divisor of the per-frame figure below.
constexpr int kPages = 100;
constexpr int kMessages = 10'000;

// Reads the calling thread's own CPU clock, so it measures the loop only when run there through
// on_loop. For example, tv_sec 2 and tv_nsec 500,000,000 give 2500.0 ms.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// One page: reads every message, checks the running number.
struct Page : std::enable_shared_from_this<Page> {
  explicit Page(asio::io_context& io) : ws(io) {}
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  int expected = 0;
  bool in_order = true;
  bool greeted = false;
  // Points at a counter in main; each page adds one to it, once, when it has read all kMessages.
  std::atomic<int>* finished = nullptr;

  // Each completed read arms the next, so every page has one read pending at a time. The lambda's
  // shared_ptr copy keeps the Page alive while a read is outstanding. On any error the chain ends
  // and that page never counts as finished.
  void read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      const std::string text = beast::buffers_to_string(self->buffer.data());
      self->buffer.consume(self->buffer.size());
      // The first frame after the handshake is a greeting with no number, so it is passed over
      // without advancing expected.
      if (!self->greeted) {
        self->greeted = true;
      } else {
        // {"action": "UPDATED_PROFILE", "data": {"n": 123}}: the number follows the last ": ".
        const auto at = text.rfind(": ");
        // For text ending in `": 123}}`, substr gives "123}}" and stoi stops at the first
        // non-digit, giving 123.
        const int n = std::stoi(text.substr(at + 2));
        // Once false it stays false, while expected still advances on every frame, so a count of
        // frames alone would not reveal reordering.
        if (n != self->expected) self->in_order = false;
        if (++self->expected == kMessages) {
          ++*self->finished;
          return;
        }
      }
      self->read();
    });
  }
};

}  // namespace

int main() {
  using kiosdeck::webhandlers::WSBroadcaster;
  kiosdeck::bench::LiveChannelServer server;

  asio::io_context client_io;
  std::atomic<int> finished{0};
  std::vector<std::shared_ptr<Page>> pages;
  const std::string host = "localhost:" + std::to_string(server.port());
  for (int i = 0; i < kPages; ++i) {
    auto page = std::make_shared<Page>(client_io);
    page->finished = &finished;
    // Connect and handshake run synchronously here on the main thread, before client_io is
    // running.
    beast::get_lowest_layer(page->ws).connect({asio::ip::make_address("127.0.0.1"), server.port()});
    page->ws.handshake(host, "/ws");
    pages.push_back(page);
  }
  // Asked on the loop's thread, so every page is counted by the broadcaster before the first
  // message is queued.
  while (server.on_loop([] { return WSBroadcaster::client_count(); }) < static_cast<std::size_t>(kPages)) {
    std::this_thread::sleep_for(1ms);
  }
  // Reads are armed before the client thread starts, so client_io.run() has work and does not
  // return at once.
  for (auto& page : pages) page->read();
  std::thread clients([&] { client_io.run(); });

  const double cpu_before = server.on_loop([] { return thread_cpu_ms(); });
  const auto wall_start = std::chrono::steady_clock::now();
  // All messages are queued back to back. At 100 per 100 ms tick, 10,000 take about 100 ticks, so
  // about 10 s of wall time.
  for (int n = 0; n < kMessages; ++n) {
    WSBroadcaster::add_action_message("UPDATED_PROFILE", nlohmann::ordered_json{{"n", n}});
  }
  while (finished < kPages) std::this_thread::sleep_for(5ms);
  // Taken only after every page has read all messages, so the difference covers the whole drain.
  const double cpu_after = server.on_loop([] { return thread_cpu_ms(); });
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();

  bool all_in_order = true;
  // A page counts only if it stayed in order and reached exactly kMessages.
  for (const auto& page : pages) all_in_order = all_in_order && page->in_order && page->expected == kMessages;
  for (auto& page : pages) beast::get_lowest_layer(page->ws).close();
  client_io.stop();
  clients.join();

  const double loop_ms = cpu_after - cpu_before;
  // For example, 2,000 ms of loop CPU gives 200 us per message and 2 us per frame; the ratio
  // printed below is then 0.200.
  const double per_message_us = loop_ms * 1000.0 / kMessages;
  const double per_frame_us = loop_ms * 1000.0 / (static_cast<double>(kMessages) * kPages);
  std::printf("live channel: %d pages, %d messages queued at once\n", kPages, kMessages);
  std::printf("  delivered to every page in queue order: %s (%.1f s, the drain's pace is 1000 messages/s)\n",
              all_in_order ? "yes" : "NO", wall_s);
  std::printf("  loop CPU: %.0f ms in all, %.1f us per message, %.2f us per frame written\n", loop_ms,
              per_message_us, per_frame_us);
  std::printf("  ratio loop CPU per message / drain budget per message (1000 us) = %.3f\n", per_message_us / 1000.0);
  // The exit code reflects delivery only; the CPU figures are printed, not judged.
  return all_in_order ? 0 : 1;
}
