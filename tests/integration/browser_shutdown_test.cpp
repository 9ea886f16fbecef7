// Ctrl+C ends the real program, its window and its driver within five seconds whatever the window's
// page does: here the seller site never answers, or answers with a script that never ends, so the
// window's browser is busy when the shutdown closes it.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_http_server.h"
#include "platform/browser_profile_lock.h"
#include "support/eventually.h"
#include "support/process_list.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/test_browser.h"
#include "support/web_client.h"

using namespace kiosdeck::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A loopback server that accepts connections and never answers on them.
class SilentServer {
 public:
  SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("silent server: cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~SilentServer() {
    stop_.store(true);
    thread_.join();
    for (const int fd : accepted_) ::close(fd);
    ::close(listener_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::size_t connections() {
    std::lock_guard lock(mutex_);
    return accepted_.size();
  }

 private:
  void serve() {
    while (!stop_.load()) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      accepted_.push_back(fd);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards accepted_
  std::vector<int> accepted_;
  std::thread thread_;
};

// The seller page's script never returns: the page never finishes loading.
constexpr const char* ENDLESS_PAGE = "<!doctype html><title>Seller Centre</title><script>while (true) {}</script>";
// Loads and sets a session cookie, then moves on to a server that never answers: the driver holds
// every later command of the window (the capture's too) until that page has loaded.
std::string moving_on_page(const std::string& next) {
  return "<!doctype html><title>Seller Centre</title><script>document.cookie = 'SPC_EC=late; path=/';"
         "setTimeout(function () { location.href = '" + next + "/next'; }, 1500);</script>";
}

TEST(BrowserShutdown, CtrlCEndsTheProgramItsWindowAndItsDriverWhileThePageHangs) {
  SilentServer silent;
  FakeHttpServer endless;
  endless.on("GET", "/", FakeReply::text(200, ENDLESS_PAGE));
  endless.on("GET", "/favicon.ico", FakeReply::text(404, ""));
  SilentServer next;
  FakeHttpServer late;
  late.on("GET", "/", FakeReply::text(200, moving_on_page(next.origin())));
  late.on("GET", "/favicon.ico", FakeReply::text(404, ""));
  struct Case {
    const char* name;
    std::string origin;
    std::function<bool()> page_requested;
    bool switch_completes = false;
  };
  const std::vector<Case> cases = {
      {"a seller site that never answers", silent.origin(), [&] { return silent.connections() > 0; }},
      {"a seller page whose script never ends", endless.origin(),
       [&] {
         for (const auto& path : endless.paths())
           if (path == "/") return true;
         return false;
       }},
      {"a shown profile whose page moves on to a server that never answers", late.origin(),
       [&] { return next.connections() > 0; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work, data, temp;
    const int port = free_port();
    write_file(work / "config.json", "{\"port\": " + std::to_string(port) + "}");
    fs::create_directories(work / "driver");
    fs::create_symlink("/usr/bin/chromedriver", work / "driver" / "chromedriver");
    ProgramRunner program(work.path(), {"silent"},
                          {{"APPDATA", data.path().string()},
                           {"TEMP", temp.path().string()},
                           {"PATH", "/usr/bin:/bin"},
                           {"KIOSDECK_CHROME_EXTRA_ARGS", TEST_BROWSER_ARGS},
                           {"KIOSDECK_SHOPEE_SELLER_ORIGIN", c.origin}});
    ASSERT_TRUE(program.wait_for_output("Ready on port " + std::to_string(port), 90s)) << program.output();
    ASSERT_TRUE(wait_until_answering(static_cast<std::uint16_t>(port), 60s)) << program.output();

    // The switch waits on the page for as long as the driver lets it; its answer is never read.
    HttpConnection switching(static_cast<std::uint16_t>(port), "127.0.0.1", 90s);
    ASSERT_TRUE(switching.send("GET", "/api/profile/1/switch_profile"));
    const fs::path window_folder = temp / "KiosDeck" / "BrowserProfiles" / "Chrome" / "Profile#main";
    ASSERT_TRUE(eventually([&] { return kiosdeck::platform::browser_profile_in_use(window_folder); }, 60s))
        << program.output();
    if (c.switch_completes) {
      const auto reply = switching.read();
      ASSERT_TRUE(reply && nlohmann::json::parse(reply->body, nullptr, false).value("success", false))
          << (reply ? reply->body : "no answer") << program.output();
    }
    ASSERT_TRUE(eventually(c.page_requested, 30s)) << "the window never asked for the hanging page";
    if (c.switch_completes) std::this_thread::sleep_for(1500ms);  // a capture tick now waits on the page

    const auto began = std::chrono::steady_clock::now();
    program.send_signal(SIGINT);
    const int code = program.wait_exit(20s);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(code, 0) << program.output();
    std::cout << "[ shutdown ] " << c.name << ": ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms" << std::endl;
    EXPECT_LT(took, 5s) << "ended after "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_NE(program.output().find("exit success"), std::string::npos) << program.output();
    std::vector<std::string> left;
    const bool none_left = eventually(
        [&] {
          left = processes_naming(work.path());
          for (auto& p : processes_naming(temp.path())) left.push_back(p);
          return left.empty();
        },
        2s);
    EXPECT_TRUE(none_left) << "still running: " << (left.empty() ? "" : left.front());
    for (int round = 0; round < 100 && !left.empty(); ++round) {  // never leave them to the next case
      for (const auto& p : processes_naming(temp.path())) ::kill(std::stoi(p.substr(0, p.find(':'))), SIGKILL);
      for (const auto& p : processes_naming(work.path())) ::kill(std::stoi(p.substr(0, p.find(':'))), SIGKILL);
      left = processes_naming(temp.path());
      std::this_thread::sleep_for(20ms);
    }
  }
}

}  // namespace
