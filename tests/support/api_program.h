#pragma once
// The program serving on a free port with its own working, data and temporary folders, and the
// calls the API tests make on it.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/web_client.h"

namespace kiosdeck::testing {

class ApiProgram {
 public:
  // `words`: the command line; `env`: variables beside the folders and a PATH of the system's own.
  explicit ApiProgram(std::vector<std::string> words = {"silent"}, std::map<std::string, std::string> env = {}) {
    write_file(work_ / "config.json", "{\"port\": " + std::to_string(port_) + "}");
    env["APPDATA"] = data_.path().string();
    env["TEMP"] = temp_.path().string();
    env["PATH"] = "/usr/bin:/bin";
    program_.emplace(work_.path(), std::move(words), env);
    if (!program_->wait_for_output("Ready on port " + std::to_string(port_))) ADD_FAILURE() << program_->output();
    for (int i = 0; i < 500 && !request("GET", "/api/profiles"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~ApiProgram() { stop(); }
  ApiProgram(const ApiProgram&) = delete;
  ApiProgram& operator=(const ApiProgram&) = delete;

  pid_t pid() const { return program_->pid(); }
  std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }
  std::filesystem::path database() const { return data_ / "KiosDeck/database.db"; }
  std::filesystem::path session_file(const std::string& key) const {
    return data_ / ("KiosDeck/Sessions/session_" + key + ".kds");
  }

  std::optional<HttpReply> request(const std::string& method, const std::string& target, const std::string& body = {}) {
    return http_request(port(), method, target, {}, body);
  }
  // The body of a 200 JSON answer, as text (to look for what must not be in it) and parsed.
  std::string text(const std::string& method, const std::string& target, const std::string& body = {}) {
    const auto reply = request(method, target, body);
    if (!reply) {
      ADD_FAILURE() << method << " " << target << ": no answer";
      return "null";
    }
    EXPECT_EQ(reply->status, 200) << method << " " << target << ": " << reply->body;
    EXPECT_EQ(reply->header("Content-Type"), "application/json");
    return reply->body;
  }
  nlohmann::ordered_json call(const std::string& method, const std::string& target, const std::string& body = {}) {
    return nlohmann::ordered_json::parse(text(method, target, body));
  }

  // Ctrl+C, then the log as the program left it.
  std::string stop_and_read_log() {
    stop();
    return read_file(work_ / "kiosdeck.log");
  }

 private:
  void stop() {
    if (!program_ || stopped_) return;
    stopped_ = true;
    program_->send_signal(SIGINT);
    EXPECT_EQ(program_->wait_exit(), 0) << program_->output();
  }

  TempDir work_, data_, temp_;
  int port_ = free_port();
  std::optional<ProgramRunner> program_;
  bool stopped_ = false;
};

}  // namespace kiosdeck::testing
