#pragma once
// Real proxies from Debian's packages, each started on a free loopback port in a folder of the test
// and stopped with the object (or by stop(), to play a proxy that went away). Both require a user
// name and password, and both log what they carry, so a test can tell whether traffic went through.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace kiosdeck::testing {

// One proxy process: stdout and stderr go to a file of the folder; it dies with the test process.
class LoopbackProxyProcess {
 public:
  ~LoopbackProxyProcess();
  LoopbackProxyProcess(const LoopbackProxyProcess&) = delete;
  LoopbackProxyProcess& operator=(const LoopbackProxyProcess&) = delete;

  int port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // scheme://user:password@127.0.0.1:port, as typed into the proxy field.
  std::string url(std::string_view scheme) const;
  // scheme://127.0.0.1:port, without credentials.
  std::string server(std::string_view scheme) const;
  // Ends the proxy (SIGTERM, then SIGKILL); its port then refuses connections.
  void stop();
  bool running() const { return pid_ > 0; }

 protected:
  LoopbackProxyProcess(std::filesystem::path folder, std::string user, std::string password);
  // Starts argv (argv[0] looked up on PATH) and waits until the port accepts connections.
  void start(const std::vector<std::string>& argv);
  std::string read_text(const std::filesystem::path& file) const;

  std::filesystem::path folder_;
  std::filesystem::path output_file_;
  std::string user_;
  std::string password_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// tinyproxy with Basic authentication. It answers a wrong password with 401 (not 407). Every
// request it carries is one "Request (file descriptor N): CONNECT host:port HTTP/1.1" line (or the
// method and absolute URL of a request it forwards itself) in its log.
class Tinyproxy : public LoopbackProxyProcess {
 public:
  Tinyproxy(const std::filesystem::path& folder, std::string user = "seller", std::string password = "tiny-pass-7Q");
  std::string url() const { return LoopbackProxyProcess::url("http"); }
  std::string log() const;
  // The number of tunnels (CONNECT requests) it opened to host:port, e.g. "127.0.0.1:8080".
  std::size_t tunnels_to(std::string_view host_port) const;
  // Every request line it logged ("CONNECT 127.0.0.1:8080 HTTP/1.1", "GET http://... HTTP/1.1").
  std::vector<std::string> requests() const;
};

// microsocks, a SOCKS5 proxy with user name and password. Logs "connected to host:port" for every
// connection it makes on a client's behalf (the host as the client named it: with socks5h a name).
class Microsocks : public LoopbackProxyProcess {
 public:
  Microsocks(const std::filesystem::path& folder, std::string user = "seller", std::string password = "socks-pass-3K");
  std::string url(std::string_view scheme = "socks5") const { return LoopbackProxyProcess::url(scheme); }
  std::string log() const;
  std::size_t connections_to(std::string_view host_port) const;
};

}  // namespace kiosdeck::testing
