#pragma once
// The program with its main browser window on Debian's headless Chromium, its Shopee seller site a
// loopback page, every folder under one temporary root: the set-up the window benchmarks share.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/kiosdeck_app.h"
#include "app/service_assembly.h"
#include "configs/constants.h"
#include "httpserver/application.h"
#include "process/main_process.h"
#include "process/process_table.h"
#include "support/test_browser.h"

namespace kiosdeck::bench {

// A Shopee profile as the window needs it: its key and its marketplace.
inline database::Profile shopee_profile(std::int64_t id) {
  database::Profile profile;
  profile.Id = id;
  profile.Type = "shopee";
  return profile;
}

class WindowBenchProgram {
 public:
  // `name` tells the temporary root apart; the program's own capture timer starts with it.
  explicit WindowBenchProgram(const std::string& name)
      : root_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))),
        seller_({{"/.*", std::make_shared<PageHandler>()}}) {
    setenv(process::EXTRA_ARGS_VARIABLE, testing::TEST_BROWSER_ARGS, 1);
    std::string error;
    if (!seller_.listen(0, &error)) fail("seller", error);
    seller_loop_ = std::thread([this] { seller_.run(); });

    configs::Constants c = configs::build_constants();
    c.APP_DATA_PATH = root_ / "data";
    c.APP_DATABASE = c.APP_DATA_PATH / "database.db";
    c.SESSIONS_PATH = c.APP_DATA_PATH / "Sessions";
    c.TEMP_PATH = root_ / "temp";
    c.CHROME_PROFILES_DIR = c.TEMP_PATH / "Chrome";
    c.CHROMEDRIVER_PATH = "/usr/bin/chromedriver";
    c.CHROME_BINARY = "/usr/bin/chromium";
    c.SHOPEE_SELLER_ORIGIN = "http://localhost:" + std::to_string(seller_.port());
    configs::set_constants(c);

    program_.emplace(root_ / "html", app::build_services());
    if (!program_->server().listen(0, &error)) fail("program", error);
    program_->app_initialize();
    program_loop_ = std::thread([this] { program_->server().run(); });
    process::MainProcess::create_process();
  }
  WindowBenchProgram(const WindowBenchProgram&) = delete;
  WindowBenchProgram& operator=(const WindowBenchProgram&) = delete;

  app::KiosDeckApp& program() { return *program_; }

  // Ends the window, both servers and the process: the browser's helpers must not keep it alive.
  [[noreturn]] void finish() {
    process::MainProcess::shutdown();
    program_->server().stop();
    seller_.stop();
    program_loop_.join();
    seller_loop_.join();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    std::fflush(stdout);
    std::_Exit(0);
  }

 private:
  class PageHandler : public httpserver::Handler {
   public:
    void handle(const std::shared_ptr<httpserver::Exchange>& exchange) override {
      exchange->finish(httpserver::text_response(200, "seller centre"));
    }
  };

  [[noreturn]] static void fail(const char* what, const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", what, error.c_str());
    std::_Exit(1);
  }

  std::filesystem::path root_;
  httpserver::Application seller_;
  std::thread seller_loop_;
  std::optional<app::KiosDeckApp> program_;
  std::thread program_loop_;
};

}  // namespace kiosdeck::bench
