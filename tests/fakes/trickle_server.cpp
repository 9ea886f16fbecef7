#include "trickle_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kiosdeck::testing {
namespace {

// Waits up to `ms` for the socket to become readable; false on time-out or when stopping.
bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

}  // namespace

TrickleServer::TrickleServer(std::chrono::milliseconds interval) : interval_(interval) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

TrickleServer::~TrickleServer() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string TrickleServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TrickleServer::serve() {
  while (!stopping_) {
    if (!readable(listener_, 50)) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    trickle(client);
    ::close(client);
  }
}

void TrickleServer::trickle(int client) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (stopping_) return;
    if (!readable(client, 50)) continue;
    const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  ++requests_;
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000000\r\n\r\n";
  if (::send(client, head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
  auto next = std::chrono::steady_clock::now();
  while (!stopping_) {
    next += interval_;
    while (!stopping_ && std::chrono::steady_clock::now() < next) {
      // The peer closing ends the answer; anything it sends is read and dropped.
      if (readable(client, 20) && ::recv(client, buffer, sizeof(buffer), 0) <= 0) return;
    }
    if (::send(client, " ", 1, MSG_NOSIGNAL) < 0) return;
  }
}

}  // namespace kiosdeck::testing
