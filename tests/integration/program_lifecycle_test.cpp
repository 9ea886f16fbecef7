// The real program, started in its own working folder with its own data and temporary folders.
#include <gtest/gtest.h>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "httpclient/http_session.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

using namespace kiosdeck::testing;

namespace {

struct Sandbox {
  TempDir work, data, temp, bin;
  int port = free_port();

  Sandbox() {
    write_file(work / "config.json", "{\"port\": " + std::to_string(port) + "}");
    // A stand-in browser opener that records the address it was asked to open.
    write_file(bin / "xdg-open", "#!/bin/sh\necho \"$@\" > \"" + (work / "opened.txt").string() + "\"\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  }
  std::map<std::string, std::string> env() const {
    return {{"APPDATA", data.path().string()},
            {"TEMP", temp.path().string()},
            {"PATH", bin.path().string() + ":/usr/bin:/bin"}};
  }
};

// Ctrl+C before the program serves cancels start-up; wait until it answers.
bool wait_until_serving(int port) {
  kiosdeck::httpclient::HttpSession http;
  for (int i = 0; i < 500; ++i) {
    try {
      if (http.get("http://localhost:" + std::to_string(port) + "/").status > 0) return true;
    } catch (const kiosdeck::httpclient::TransportError&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

TEST(Program, ServesUntilCtrlCAndExitsCleanly) {
  Sandbox box;
  ProgramRunner program(box.work.path(), {"silent", "dbglog"}, box.env());
  ASSERT_TRUE(program.wait_for_output("Ready on port " + std::to_string(box.port))) << program.output();
  ASSERT_TRUE(wait_until_serving(box.port));
  program.send_signal(SIGINT);
  program.send_signal(SIGINT);
  ASSERT_EQ(program.wait_exit(), 0) << program.output();

  const std::string out = program.output();
  EXPECT_TRUE(out.starts_with("\n")) << out;
  EXPECT_NE(out.find(" (2.1.20)\n\n\nReady on port"), std::string::npos) << out;
  EXPECT_EQ(out.find("Opening"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(box.work / "opened.txt"));
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("exiting..."), 1u) << out;
  EXPECT_EQ(count("exit success"), 1u) << out;

  const std::string log = read_file(box.work / "kiosdeck.log");
  EXPECT_NE(log.find("\troot\tDEBUG\tKiosdeck logging initialized\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\troot\tINFO\tKiosDeck 2.1.20  Started\n"), std::string::npos) << log;
}

TEST(Program, OpensTheInterfaceUnlessSilent) {
  Sandbox box;
  ProgramRunner program(box.work.path(), {}, box.env());
  const std::string address = "http://localhost:" + std::to_string(box.port);
  ASSERT_TRUE(program.wait_for_output("Opening " + address + "\n")) << program.output();
  for (int i = 0; i < 200 && !std::filesystem::exists(box.work / "opened.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read_file(box.work / "opened.txt"), address + "\n");
  ASSERT_TRUE(wait_until_serving(box.port));
  program.send_signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(), 0);
}

TEST(Program, PortInUseEndsWithExitCodeOne) {
  Sandbox box;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(box.port));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);

  ProgramRunner program(box.work.path(), {}, box.env());
  EXPECT_EQ(program.wait_exit(), 1);
  ::close(fd);
  const std::string out = program.output();
  EXPECT_NE(out.find(" (2.1.20)\n"), std::string::npos);
  EXPECT_NE(out.find("Could not bind on " + std::to_string(box.port) + ".\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Opening"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(box.data / "KiosDeck")) << "nothing is initialised";
}

TEST(Program, MalformedConfigurationStopsBeforeBinding) {
  Sandbox box;
  write_file(box.work / "config.json", R"({"port": 8080, "session_file_key": "not-hex"})");
  ProgramRunner program(box.work.path(), {"silent"}, box.env());
  EXPECT_EQ(program.wait_exit(), 1);
  EXPECT_NE(program.output().find("\"session_file_key\" must be a text of 32 hexadecimal digits"), std::string::npos)
      << program.output();
}
