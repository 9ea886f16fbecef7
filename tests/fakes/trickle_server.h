#pragma once
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kiosdeck::testing {

// A loopback HTTP server that answers every request with a status line and headers at once and then
// its body one byte per `interval`, never finishing: each wait for data is short, the whole answer
// endless. Serves one connection at a time.
class TrickleServer {
 public:
  explicit TrickleServer(std::chrono::milliseconds interval);
  ~TrickleServer();
  TrickleServer(const TrickleServer&) = delete;
  TrickleServer& operator=(const TrickleServer&) = delete;

  std::string origin() const;  // "http://127.0.0.1:<port>"
  unsigned short port() const { return port_; }
  int requests() const { return requests_.load(); }

 private:
  void serve();
  void trickle(int client);

  std::chrono::milliseconds interval_;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace kiosdeck::testing
