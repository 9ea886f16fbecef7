#include "support/loopback_proxies.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/program_runner.h"

namespace kiosdeck::testing {
namespace {

bool accepts_connections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

std::size_t count_lines_with(const std::string& text, std::string_view needle) {
  std::size_t count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find(needle) != std::string::npos) ++count;
  return count;
}

// Debian installs both proxies in /usr/bin; tests often replace PATH with a folder of stand-ins.
std::string program_path(const std::string& name) {
  for (const char* folder : {"/usr/bin/", "/usr/sbin/", "/usr/local/bin/"}) {
    const std::string candidate = folder + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

}  // namespace

LoopbackProxyProcess::LoopbackProxyProcess(std::filesystem::path folder, std::string user, std::string password)
    : folder_(std::move(folder)), user_(std::move(user)), password_(std::move(password)) {}

LoopbackProxyProcess::~LoopbackProxyProcess() { stop(); }

std::string LoopbackProxyProcess::url(std::string_view scheme) const {
  return std::string(scheme) + "://" + user_ + ":" + password_ + "@127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackProxyProcess::server(std::string_view scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
}

void LoopbackProxyProcess::start(const std::vector<std::string>& argv) {
  std::vector<std::string> args = argv;
  args[0] = program_path(args[0]);
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  const std::string output = output_file_.string();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A test that crashes must not leave a proxy holding its port.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execvp(raw[0], raw.data());
    ::_exit(127);
  }
  pid_ = pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!accepts_connections(port_)) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error(argv[0] + " ended before it listened: " + read_text(output_file_));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      throw std::runtime_error(argv[0] + " did not listen on port " + std::to_string(port_));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void LoopbackProxyProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

std::string LoopbackProxyProcess::read_text(const std::filesystem::path& file) const {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Tinyproxy::Tinyproxy(const std::filesystem::path& folder, std::string user, std::string password)
    : LoopbackProxyProcess(folder, std::move(user), std::move(password)) {
  port_ = free_port();
  output_file_ = folder_ / ("tinyproxy-" + std::to_string(port_) + ".out");
  const auto config = folder_ / ("tinyproxy-" + std::to_string(port_) + ".conf");
  {
    // No ConnectPort line: tunnels to every port, so plain-HTTP loopback fakes can be reached.
    std::ofstream out(config);
    out << "Port " << port_ << "\n"
        << "Listen 127.0.0.1\n"
        << "Timeout 30\n"
        << "LogFile \"" << (folder_ / ("tinyproxy-" + std::to_string(port_) + ".log")).string() << "\"\n"
        << "LogLevel Info\n"
        << "MaxClients 100\n"
        << "Allow 127.0.0.1\n"
        << "DisableViaHeader Yes\n"
        << "BasicAuth " << user_ << " " << password_ << "\n";
  }
  start({"tinyproxy", "-d", "-c", config.string()});
}

std::string Tinyproxy::log() const { return read_text(folder_ / ("tinyproxy-" + std::to_string(port_) + ".log")); }

std::size_t Tinyproxy::tunnels_to(std::string_view host_port) const {
  return count_lines_with(log(), "): CONNECT " + std::string(host_port) + " ");
}

std::vector<std::string> Tinyproxy::requests() const {
  std::vector<std::string> found;
  std::istringstream lines(log());
  constexpr std::string_view marker = "Request (file descriptor ";
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(marker);
    if (at == std::string::npos) continue;
    const auto colon = line.find("): ", at);
    if (colon != std::string::npos) found.push_back(line.substr(colon + 3));
  }
  return found;
}

Microsocks::Microsocks(const std::filesystem::path& folder, std::string user, std::string password)
    : LoopbackProxyProcess(folder, std::move(user), std::move(password)) {
  port_ = free_port();
  output_file_ = folder_ / ("microsocks-" + std::to_string(port_) + ".log");
  start({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port_), "-u", user_, "-P", password_});
}

std::string Microsocks::log() const { return read_text(output_file_); }

std::size_t Microsocks::connections_to(std::string_view host_port) const {
  return count_lines_with(log(), "connected to " + std::string(host_port));
}

}  // namespace kiosdeck::testing
