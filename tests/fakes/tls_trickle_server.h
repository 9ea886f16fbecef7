#pragma once
#include <chrono>
#include <memory>
#include <string>

namespace kiosdeck::testing {

// A loopback HTTPS server that answers every request at once with `head` (status line and headers,
// without the blank line that ends them) and then a body of `piece_bytes` bytes every `interval`,
// never finishing: a download that is still under way whenever a test looks.
class TlsTrickleServer {
 public:
  TlsTrickleServer(const std::string& cert_pem, const std::string& key_pem, std::string head,
                   std::size_t piece_bytes = 1024, std::chrono::milliseconds interval = std::chrono::milliseconds(20));
  ~TlsTrickleServer();
  TlsTrickleServer(const TlsTrickleServer&) = delete;
  TlsTrickleServer& operator=(const TlsTrickleServer&) = delete;

  std::string origin() const;  // "https://127.0.0.1:<port>"
  int requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kiosdeck::testing
