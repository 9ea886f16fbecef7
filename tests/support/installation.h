#pragma once
// Shared by the refresh, bot and settings tests and by the benchmarks that run the core in-process:
// a whole little installation in temporary folders (application data with the database and session
// files, a working folder holding data/notification.wav, a PATH without any sound player), a log
// read back as records, and helpers for profiles and their session files. Header-only so that
// only the programs that use it link the modules it needs.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "configs/constants.h"
#include "database/database_path.h"
#include "database/profile.h"
#include "database/profile_model.h"
#include "database/setting_model.h"
#include "pcookies/session_file.h"
#include "prettylog/setup.h"
#include "support/eventually.h"
#include "support/log_records.h"
#include "support/temp_dir.h"

namespace kiosdeck::testing {

using Json = nlohmann::ordered_json;


// A RIFF/WAVE file with a few samples of silence.
inline std::string tiny_wav() {
  std::string wav = "RIFF";
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    wav.push_back(static_cast<char>(v & 0xff));
    wav.push_back(static_cast<char>(v >> 8));
  };
  u32(36 + 8);
  wav += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(8000);
  u16(1);
  u16(8);
  wav += "data";
  u32(8);
  wav += std::string(8, '\x80');
  return wav;
}

// Where and how an installation is laid out; the defaults suit the tests.
struct InstallationOptions {
  // Further variables for the installation's lifetime (for example KIOSDECK_SHOPEE_SELLER_ORIGIN).
  std::vector<std::pair<std::string, std::string>> env;
  // The folder the installation's own temporary folder is made in; empty: the system's.
  std::filesystem::path parent;
  prettylog::Level log_level = prettylog::Level::DEBUG;
  // Benchmarks run with the program's own log settings, which encipher exception texts.
  bool encrypt_exceptions = false;
};

class MonitorEnv {
 public:
  explicit MonitorEnv(std::vector<std::pair<std::string, std::string>> env = {})
      : MonitorEnv(options_with(std::move(env))) {}
  explicit MonitorEnv(InstallationOptions options)
      : root_(options.parent) {
    auto& env = options.env;
    env.emplace_back("APPDATA", (root_ / "appdata").string());
    env.emplace_back("TEMP", (root_ / "temp").string());
    env.emplace_back("PATH", bin().string());
    std::filesystem::create_directories(bin());
    for (auto& [name, value] : env) env_.push_back(std::make_unique<ScopedEnv>(name, value));
    configs::set_constants(configs::build_constants());
    constants_ = configs::constants();
    std::filesystem::create_directories(constants_.SESSIONS_PATH);
    std::filesystem::create_directories(constants_.TEMP_PATH);

    std::filesystem::create_directories(work() / "data");
    write_file(work() / "data" / "notification.wav", tiny_wav());
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(work());

    std::string error;
    if (!prettylog::setup_logging(log_file(), options.log_level, options.encrypt_exceptions, &error))
      throw std::runtime_error("logging: " + error);

    database::set_database_path(constants_.APP_DATABASE);
    database::ProfileModel::install(false);
    database::SettingModel::install();
  }
  ~MonitorEnv() {
    prettylog::shutdown_logging();
    database::set_database_path({});
    std::filesystem::current_path(old_cwd_);
    env_.clear();
    configs::set_constants(configs::build_constants());
  }
  MonitorEnv(const MonitorEnv&) = delete;
  static InstallationOptions options_with(std::vector<std::pair<std::string, std::string>> env) {
    InstallationOptions options;
    options.env = std::move(env);
    return options;
  }
  MonitorEnv& operator=(const MonitorEnv&) = delete;

  // Makes this installation the current one again, when a program holds several.
  void use() const {
    configs::set_constants(constants_);
    database::set_database_path(constants_.APP_DATABASE);
    std::filesystem::current_path(work());
  }

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path work() const { return root_ / "work"; }
  std::filesystem::path bin() const { return root_ / "bin"; }
  std::filesystem::path log_file() const { return root_ / "kiosdeck.log"; }

  // Puts a stand-in `paplay` on PATH that appends its arguments to played.txt.
  std::filesystem::path install_player() const {
    const auto played = root_ / "played.txt";
    write_file(bin() / "paplay", "#!/bin/sh\necho \"$@\" >> \"" + played.string() + "\"\n");
    std::filesystem::permissions(bin() / "paplay", std::filesystem::perms::owner_all);
    return played;
  }

  // A profile with `fields` (columns in the API's JSON form) over the defaults; returns it as
  // stored, in the same form.
  Json add_profile(const Json& fields) {
    database::Profile profile;
    database::apply(profile, database::profile_update_from_json(fields));
    return row(database::ProfileModel::insert(profile));
  }
  // The stored profile of that key (a number, or a text of digits as a route gives it).
  Json row(const Json& id) const {
    const auto profile = id.is_string() ? database::ProfileModel::find(id.get<std::string>())
                                        : database::ProfileModel::find(id.get<std::int64_t>());
    return database::to_json(profile.value());
  }

  std::filesystem::path session_file(const Json& id) const {
    return constants_.profile_cookie_file(id.is_string() ? id.get<std::string>() : id.dump());
  }
  void write_session(const Json& id, const pcookies::CookieList& cookies) const {
    pcookies::save_cookies(session_file(id), cookies);
  }

  std::vector<LogRecord> log() const { return parse_log_records(read_file(log_file())); }
  std::vector<std::string> messages(const std::string& logger) const {
    std::vector<std::string> out;
    for (const auto& r : log())
      if (r.logger == logger) out.push_back(r.message);
    return out;
  }
  std::size_t count(const std::string& logger, const std::string& message) const {
    std::size_t n = 0;
    for (const auto& m : messages(logger)) n += m == message ? 1 : 0;
    return n;
  }

 private:
  TempDir root_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  configs::Constants constants_;
  std::filesystem::path old_cwd_;
};

inline pcookies::SessionCookie session_cookie(std::string name, std::string value) {
  using pcookies::CookieKey;
  pcookies::SessionCookie record;
  record.set_text(CookieKey::kDomain, "127.0.0.1");
  record.set_bool(CookieKey::kHttpOnly, false);
  record.set_text(CookieKey::kName, std::move(name));
  record.set_text(CookieKey::kPath, "/");
  record.set_bool(CookieKey::kSecure, false);
  record.set_text(CookieKey::kValue, std::move(value));
  return record;
}

inline pcookies::CookieList shopee_session() {
  return {session_cookie("SPC_CDS", "5f1c2a9e-77aa-4b1e-9d1c-0c1b2a3d4e5f"), session_cookie("SPC_EC", "ec")};
}

// Threads of this process now.
inline std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

}  // namespace kiosdeck::testing
