// Static files: requests per second of the KiosDeck server against nginx serving the same file,
// both measured with wrk (2 threads, 64 keep-alive connections) on loopback, in turn.
// Prints the ratio; the goal is at least 0.5. Needs wrk and nginx (KIOSDECK_TEST_DEPS=1
// scripts/install-deps.sh); without them it says so and ends.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fcntl.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "httpserver/application.h"
#include "prettylog/logger.h"
#include "webhandlers/webpages/my_static_file_handler.h"

// Handed to posix_spawn so that wrk and nginx start with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Searches only these four fixed folders, not PATH, and returns the first match.
std::optional<std::string> find_program(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin"}) {
    const fs::path candidate = fs::path(dir) / name;
    if (fs::exists(candidate)) return candidate.string();
  }
  return std::nullopt;
}

// Binds loopback port 0 so the system picks a free port; the acceptor closes when the function
// returns, which leaves that port for nginx to listen on.
std::uint16_t free_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// posix_spawn does not search PATH, so argv[0] must be a full path such as find_program returns.
// The child writes stdout to output_file, emptied first, and stderr to /dev/null. Returns -1 if
// the spawn fails.
pid_t spawn(const std::vector<std::string>& argv, const std::string& output_file) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// wrk's "Requests/sec:" figure for one run against `url`.
double run_wrk(const std::string& wrk, const std::string& url, const fs::path& work) {
  const std::string out = (work / "wrk.txt").string();
  // wrk runs 2 threads over 64 keep-alive connections for 5 seconds, and its report goes to
  // wrk.txt in the work folder.
  const pid_t pid = spawn({wrk, "-t2", "-c64", "-d5s", url}, out);
  // A run that cannot start counts as 0 requests per second and adds nothing to the totals.
  if (pid < 0) return 0;
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // wrk's own output, not outside input: a fixed, trusted format.
    if (line.rfind("Requests/sec:", 0) == 0) return std::stod(line.substr(13));
    // Error responses are echoed to stderr, since a fast run of errors would otherwise look like
    // good throughput.
    if (line.find("Non-2xx") != std::string::npos) std::cerr << "  wrk: " << line << "\n";
  }
  return 0;
}

// Tries up to 100 connections 50 ms apart, so it gives up after about 5 seconds.
bool wait_for_port(std::uint16_t port) {
  for (int i = 0; i < 100; ++i) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    if (!ec) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

}  // namespace

int main() {
  const auto wrk = find_program("wrk");
  const auto nginx = find_program("nginx");
  // A missing tool ends the benchmark with status 0 as a skip, not as a failure.
  if (!wrk || !nginx) {
    std::cout << "static_file_bench: skipped (needs wrk and nginx)\n";
    return 0;
  }
  const fs::path work = fs::temp_directory_path() / ("kiosdeck-static-bench-" + std::to_string(getpid()));
  fs::create_directories(work / "html" / "assets");
  fs::create_directories(work / "nginx" / "logs");
  {
    std::ofstream css(work / "html" / "assets" / "style.css");
    for (int i = 0; i < 120; ++i) css << ".rule-" << i << " { color: #" << (100000 + i) << "; margin: 0; }\n";
  }
  // The block that wrote the stylesheet has closed its stream, so the file is flushed before its
  // size is read.
  const auto file_size = fs::file_size(work / "html" / "assets" / "style.css");

  // nginx: same file, same folder, loopback only, as lean as its defaults allow.
  const std::uint16_t nginx_port = free_port();
  {
    std::ofstream conf(work / "nginx" / "nginx.conf");
    // daemon off keeps nginx as the spawned process, so the later SIGTERM reaches it. The log, pid
    // and temp paths all point into the work folder. The no-store header is also sent by nginx.
    conf << "worker_processes auto;\ndaemon off;\nerror_log " << (work / "nginx" / "logs" / "error.log").string()
         << ";\npid " << (work / "nginx" / "nginx.pid").string() << ";\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n  access_log off;\n  sendfile on;\n  keepalive_requests 1000000;\n"
         << "  client_body_temp_path " << (work / "nginx").string() << ";\n"
         << "  proxy_temp_path " << (work / "nginx").string() << ";\n"
         << "  fastcgi_temp_path " << (work / "nginx").string() << ";\n"
         << "  uwsgi_temp_path " << (work / "nginx").string() << ";\n"
         << "  scgi_temp_path " << (work / "nginx").string() << ";\n"
         << "  server {\n    listen 127.0.0.1:" << nginx_port << ";\n    root " << (work / "html").string()
         << ";\n    add_header Cache-Control \"no-store, no-cache, must-revalidate, max-age=0\";\n  }\n}\n";
  }
  const pid_t nginx_pid = spawn({*nginx, "-p", (work / "nginx").string(), "-c", (work / "nginx" / "nginx.conf").string()},
                                (work / "nginx" / "out.txt").string());
  if (nginx_pid < 0 || !wait_for_port(nginx_port)) {
    std::cout << "static_file_bench: skipped (nginx did not start)\n";
    if (nginx_pid > 0) kill(nginx_pid, SIGTERM);
    fs::remove_all(work);
    return 0;
  }

  // One catch-all route hands every path to the static handler rooted at the same html folder
  // nginx serves. Port 0 lets the system choose, and app.port() reads it back.
  kiosdeck::httpserver::Application app(
      {{"/(.*)", std::make_shared<kiosdeck::webhandlers::MyStaticFileHandler>(work / "html")}});
  std::string error;
  if (!app.listen(0, &error)) {
    std::cerr << "listen: " << error << "\n";
    kill(nginx_pid, SIGTERM);
    return 1;
  }
  // run blocks serving requests until stop is called, so it needs its own thread while wrk runs
  // here.
  std::thread loop([&] { app.run(); });

  const std::string ours = "http://127.0.0.1:" + std::to_string(app.port()) + "/assets/style.css";
  const std::string theirs = "http://127.0.0.1:" + std::to_string(nginx_port) + "/assets/style.css";
  // Warm-up, then two rounds in turn so a change in the machine's load hits both alike.
  run_wrk(*wrk, ours, work);
  run_wrk(*wrk, theirs, work);
  double ours_total = 0;
  double theirs_total = 0;
  // Totals from the two rounds are halved when printed, giving mean requests per second.
  for (int round = 0; round < 2; ++round) {
    ours_total += run_wrk(*wrk, ours, work);
    theirs_total += run_wrk(*wrk, theirs, work);
  }

  // stop must come before join, or join would wait on a loop that never returns.
  app.stop();
  loop.join();
  kill(nginx_pid, SIGTERM);
  // waitpid reaps nginx before its folder is removed.
  waitpid(nginx_pid, nullptr, 0);
  fs::remove_all(work);

  // A zero nginx total, as when every wrk run failed, gives ratio 0 rather than a division by
  // zero; 60,000 against 100,000 gives 0.60.
  const double ratio = theirs_total > 0 ? ours_total / theirs_total : 0;
  std::printf("static file (%ju bytes), wrk -t2 -c64 keep-alive, 2 rounds of 5 s\n", static_cast<std::uintmax_t>(file_size));
  std::printf("  kiosdeck  %10.0f req/s\n", ours_total / 2);
  std::printf("  nginx     %10.0f req/s\n", theirs_total / 2);
  std::printf("  ratio kiosdeck/nginx = %.2f (goal >= 0.50)\n", ratio);
  return 0;
}
