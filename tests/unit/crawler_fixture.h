#pragma once
// Shared set-up of the crawler tests: a temporary folder with a debug log, the marketplace origins
// pointed at loopback fakes, session files written with the real session-file format.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "configs/constants.h"
#include "crawler/check_result.h"
#include "pcookies/session_file.h"
#include "prettylog/setup.h"
#include "support/log_records.h"
#include "support/temp_dir.h"

namespace kiosdeck::crawler {

// A check's result as its JSON form (the debug line's text), so expectations stay JSON. Found by
// argument lookup from every test.
inline nlohmann::ordered_json as_json(const CheckResult& result) { return nlohmann::ordered_json::parse(check_result_json(result)); }

}  // namespace kiosdeck::crawler

namespace kiosdeck::testing {

using LogLine = LogRecord;

class CrawlerEnv {
 public:
  // Environment variables set for the test's lifetime (e.g. KIOSDECK_SHOPEE_SELLER_ORIGIN).
  explicit CrawlerEnv(std::vector<std::pair<std::string, std::string>> env = {}) {
    for (auto& [name, value] : env) env_.push_back(std::make_unique<ScopedEnv>(name, value));
    configs::set_constants(configs::build_constants());
    std::string error;
    if (!prettylog::setup_logging(log_file(), prettylog::Level::DEBUG, false, &error)) ADD_FAILURE() << error;
  }
  ~CrawlerEnv() {
    prettylog::shutdown_logging();
    env_.clear();
    configs::set_constants(configs::build_constants());
  }
  CrawlerEnv(const CrawlerEnv&) = delete;
  CrawlerEnv& operator=(const CrawlerEnv&) = delete;

  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  std::filesystem::path log_file() const { return dir_ / "kiosdeck.log"; }

  std::filesystem::path session_file(const pcookies::CookieList& cookies, const std::string& name = "session_1.kds") const {
    const auto file = path(name);
    pcookies::save_cookies(file, cookies);
    return file;
  }

  // Records of the log, continuation lines (error details) skipped.
  std::vector<LogLine> log() const { return parse_log_records(read_file(log_file())); }

  // Messages at `level` ("WARNING", "DEBUG", ...), in order.
  std::vector<std::string> messages(const std::string& level) const {
    std::vector<std::string> out;
    for (const auto& l : log())
      if (l.level == level) out.push_back(l.message);
    return out;
  }

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

inline pcookies::SessionCookie cookie(std::string name, std::string value, std::string domain = "127.0.0.1") {
  pcookies::SessionCookie record = pcookies::SessionCookie();
  record["domain"] = std::move(domain);
  record["httpOnly"] = false;
  record["name"] = std::move(name);
  record["path"] = "/";
  record["secure"] = false;
  record["value"] = std::move(value);
  return record;
}

// The cookies one request carried, in the order sent.
inline std::vector<std::pair<std::string, std::string>> cookies_sent(const std::optional<std::string>& header) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!header) return out;
  std::string text = *header;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    if (!item.empty()) {
      const auto eq = item.find('=');
      out.emplace_back(item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1));
    }
    start = end + 1;
  }
  return out;
}

}  // namespace kiosdeck::testing
