#pragma once
// A loopback tinyproxy for the tests of the browser window's proxy: Basic authentication, its own
// log file (one line per connection it makes for a client), ended with the object.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_http_server.h"
#include "support/temp_dir.h"

namespace kiosdeck::testing {

class TinyproxyRunner {
 public:
  TinyproxyRunner(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)), port_(unused_loopback_port()) {
    write_file(folder_ / "tinyproxy.conf", "Port " + std::to_string(port_) +
                                               "\nListen 127.0.0.1\nTimeout 60\nMaxClients 50\nLogLevel Info\n"
                                               "LogFile \"" + log_file().string() + "\"\nBasicAuth " + user_ + " " +
                                               password_ + "\n");
    const std::string program = "/usr/bin/tinyproxy";
    const std::string config = (folder_ / "tinyproxy.conf").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("-d"), const_cast<char*>("-c"),
                            const_cast<char*>(config.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("tinyproxy did not start");
    for (int i = 0; i < 200 && read_file(log_file()).find("listening") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~TinyproxyRunner() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  TinyproxyRunner(const TinyproxyRunner&) = delete;
  TinyproxyRunner& operator=(const TinyproxyRunner&) = delete;

  unsigned short port() const { return port_; }
  // The proxy as a seller would store it.
  std::string url() const { return "http://" + user_ + ":" + password_ + "@127.0.0.1:" + std::to_string(port_); }
  std::filesystem::path log_file() const { return folder_ / "tinyproxy.log"; }
  std::string log() const { return std::filesystem::exists(log_file()) ? read_file(log_file()) : std::string(); }
  // Whether the proxy has connected a client to the loopback server on `target_port`.
  bool forwarded_to(unsigned short target_port) const {
    return log().find("127.0.0.1:" + std::to_string(target_port)) != std::string::npos;
  }

 private:
  std::string user_, password_;
  TempDir folder_;
  unsigned short port_;
  pid_t pid_ = -1;
};

}  // namespace kiosdeck::testing
