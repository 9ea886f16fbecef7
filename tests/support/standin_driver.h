#pragma once
// A stand-in for ChromeDriver, played by the test program itself: started as "<test> --port=N"
// with KIOSDECK_STANDIN_DRIVER set, it serves the driver's port instead of running the tests.
//   reject: answers /status as ready and refuses every New Session as a driver made for
//           another browser version;
//   silent: accepts connections and never answers.
// Include it in one file of a test program and call run_standin_driver_if_asked() from a static
// initialiser.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kiosdeck::testing {

inline constexpr const char* STANDIN_DRIVER_VARIABLE = "KIOSDECK_STANDIN_DRIVER";
inline constexpr const char* STANDIN_REFUSAL =
    "session not created: This version of ChromeDriver only supports Chrome version 114\\n"
    "Current browser version is 156.0.8078.149 with binary path /usr/bin/chromium";

inline int standin_port() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0'))
    if (arg.rfind("--port=", 0) == 0) return std::atoi(arg.c_str() + 7);
  return 0;
}

inline void standin_answer(int fd, int status, const std::string& body) {
  const std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n"
                           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  const std::string all = head + body;
  (void)!::write(fd, all.data(), all.size());
}

[[noreturn]] inline void standin_serve(const std::string& mode, int port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 16) != 0) std::_Exit(3);
  std::vector<int> held;  // silent mode keeps every connection open, unanswered
  while (true) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    if (mode == "silent") {
      held.push_back(fd);
      continue;
    }
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    if (request.rfind("GET /status", 0) == 0)
      standin_answer(fd, 200, R"({"value":{"ready":true,"message":"ready"}})");
    else if (request.rfind("POST /session", 0) == 0)
      standin_answer(fd, 500, std::string(R"({"value":{"error":"session not created","message":")") + STANDIN_REFUSAL +
                                  R"(","stacktrace":""}})");
    else
      standin_answer(fd, 404, R"({"value":{"error":"unknown command","message":"unknown command"}})");
    ::close(fd);
  }
}

inline bool run_standin_driver_if_asked() {
  const char* mode = std::getenv(STANDIN_DRIVER_VARIABLE);
  if (!mode) return false;
  const int port = standin_port();
  if (port <= 0) return false;
  standin_serve(mode, port);
}

}  // namespace kiosdeck::testing
