// The real program killed with SIGKILL at random moments while the bot writes Bukalapak cookie
// write-backs and flushes its passes, then started again, over and over. After every kill: each
// session file reads back whole (one generation of cookies, never a mix or a cut), the database
// passes its integrity check and holds every row a completed flush wrote, and the next start is
// clean (unfinished temporary session files swept, no error).
//
// KIOSDECK_CRASH_SEED replays a run's random kill delays (the seed is printed); KIOSDECK_CRASH_KILLS
// changes the number of kills (default 200).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pcookies/cookie_json.h"
#include "database/database_path.h"
#include "database/profile.h"
#include "database/profile_model.h"
#include "database/setting_model.h"
#include "fakes/bukalapak_fake.h"
#include "pcookies/session_file.h"
#include "support/log_records.h"
#include "support/program_runner.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "support/web_client.h"
#include "unit/database_fixture.h"

using namespace kiosdeck::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr int GENERATION_COOKIES = 6;  // cookies the home page renews on every visit
constexpr std::size_t FILLER_BYTES = 600;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::stoull(text) : fallback;
}

// The value of every generation cookie of one home-page visit: the generation, then bytes that
// follow from it, so a value cut short or taken from another visit is told apart.
std::string generation_value(std::int64_t generation) {
  std::string value = "g" + std::to_string(generation) + "-";
  for (std::size_t i = 0; i < FILLER_BYTES; ++i)
    value += static_cast<char>('a' + (generation * 31 + static_cast<std::int64_t>(i * i)) % 26);
  return value;
}

std::optional<std::int64_t> generation_of(const std::string& value) {
  if (value.size() < 3 || value[0] != 'g') return std::nullopt;
  const auto dash = value.find('-');
  if (dash == std::string::npos || dash == 1) return std::nullopt;
  std::int64_t generation = 0;
  for (std::size_t i = 1; i < dash; ++i) {
    if (value[i] < '0' || value[i] > '9') return std::nullopt;
    generation = generation * 10 + (value[i] - '0');
  }
  if (value != generation_value(generation)) return std::nullopt;
  return generation;
}

std::string cookie_value(const std::string& header, const std::string& name) {
  for (std::size_t at = 0; at < header.size();) {
    while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
    const auto end = std::min(header.find(';', at), header.size());
    const std::string item = header.substr(at, end - at);
    const auto eq = item.find('=');
    if (eq != std::string::npos && item.substr(0, eq) == name) return item.substr(eq + 1);
    at = end;
  }
  return {};
}

// What the fake handed out: each home-page visit gets the next generation; the access token names
// the profile and the generation, and the balance answered to that token is the generation, so a
// row's Saldo tells which visit it came from.
class Ledger {
 public:
  std::int64_t visit(int profile) {
    std::lock_guard lock(mutex_);
    const std::int64_t generation = ++last_;
    issued_[profile].insert(generation);
    run_visits_[profile].push_back(generation);
    return generation;
  }
  void begin_run() {
    std::lock_guard lock(mutex_);
    run_visits_.clear();
  }
  std::map<int, std::vector<std::int64_t>> run_visits() {
    std::lock_guard lock(mutex_);
    return run_visits_;
  }
  bool issued(int profile, std::int64_t generation) {
    std::lock_guard lock(mutex_);
    return generation == 0 || issued_[profile].count(generation) > 0;
  }

 private:
  std::mutex mutex_;  // guards every field; taken by the fake's thread and the test's
  std::int64_t last_ = 0;
  std::map<int, std::set<std::int64_t>> issued_;
  std::map<int, std::vector<std::int64_t>> run_visits_;  // this run's visits per profile, in order
};

// The passes one run's log shows: the profiles of each pass and whether its flush completed.
struct Pass {
  std::vector<int> ids;
  bool flushed = false;
};

std::vector<Pass> passes_in(const std::string& log) {
  std::vector<Pass> passes;
  const std::string start = "\tkiosdeck.botengine\tINFO\tMemproses profile: [";
  const std::string saved = "\tkiosdeck.botengine\tINFO\tsaved data...\n";
  std::size_t at = 0;
  while ((at = log.find(start, at)) != std::string::npos) {
    at += start.size();
    Pass pass;
    const auto end = log.find(']', at);
    if (end == std::string::npos) break;
    const std::string list = log.substr(at, end - at);
    for (std::size_t i = 0; i < list.size();) {
      std::size_t used = 0;
      pass.ids.push_back(std::stoi(list.substr(i), &used));
      i += used;
      while (i < list.size() && (list[i] == ',' || list[i] == ' ')) ++i;
    }
    const auto next_start = log.find(start, end);
    const auto saved_at = log.find(saved, end);
    pass.flushed = saved_at != std::string::npos && saved_at < next_start;
    passes.push_back(std::move(pass));
  }
  return passes;
}

std::vector<std::string> temp_files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".kds.tmp-") != std::string::npos) names.push_back(name);
  }
  return names;
}

class CrashSafety : public ::testing::Test {
 protected:
  CrashSafety() {
    write_file(work_ / "config.json", "{\"port\": " + std::to_string(port_) + "}");
    fs::create_directories(sessions_);
    serve_sessions_with_generations();
  }

  // `profiles` Bukalapak profiles, checked `pass_size` at a time; their session files are written
  // by write_sessions().
  void prepare(int profiles, int pass_size) {
    profiles_ = profiles;
    prepare_database(pass_size);
  }
  void write_sessions() {
    for (int id = 1; id <= profiles_; ++id) kiosdeck::pcookies::save_cookies(session_file(id), session_of(id, 0));
  }

  fs::path session_file(int id) const { return sessions_ / ("session_" + std::to_string(id) + ".kds"); }
  std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }

  std::map<std::string, std::string> env() const {
    std::map<std::string, std::string> vars{{"APPDATA", data_.path().string()},
                                            {"TEMP", temp_.path().string()},
                                            {"PATH", "/usr/bin:/bin"}};
    for (const auto& [name, value] : bukalapak_.env()) vars[name] = value;
    return vars;
  }

  // The session a profile holds after the fake's visit `generation` (0: the first one, written here).
  static kiosdeck::pcookies::CookieList session_of(int id, std::int64_t generation) {
    kiosdeck::pcookies::CookieList list;
    auto record = [](const std::string& name, const std::string& value) {
      kiosdeck::pcookies::SessionCookie r = kiosdeck::pcookies::SessionCookie();
      r["domain"] = "127.0.0.1";
      r["name"] = name;
      r["path"] = "/";
      r["value"] = value;
      return r;
    };
    list.push_back(record("kd_profile", std::to_string(id)));
    for (int i = 0; i < GENERATION_COOKIES; ++i)
      list.push_back(record("kdgen" + std::to_string(i), generation_value(generation)));
    return list;
  }

  void prepare_database(int pass_size) {
    using namespace kiosdeck::database;
    set_database_path(database_);
    ProfileModel::install(false);
    SettingModel::install();
    for (int id = 1; id <= profiles_; ++id) {
      Profile profile;
      profile.Name = "Lapak " + std::to_string(id);
      profile.Type = "bukalapak";
      profile.Username = "lapak" + std::to_string(id);
      ASSERT_EQ(ProfileModel::insert(profile), id);
    }
    SettingModel::update_setting("bot_multiple_process", pass_size);
    SettingModel::update_setting("notification_enable", false);
    set_database_path({});
  }

  void serve_sessions_with_generations() {
    bukalapak_.web().on("GET", "/", [this](const RecordedRequest& request) {
      const std::string profile = cookie_value(request.header("Cookie").value_or(""), "kd_profile");
      if (profile.empty()) return FakeReply::text(200, BukalapakFake::page({}));
      const int id = std::stoi(profile);
      const std::int64_t generation = ledger_.visit(id);
      const std::string token = "p" + profile + "g" + std::to_string(generation);
      FakeReply reply = FakeReply::text(
          200, BukalapakFake::page({BukalapakFake::user_statement(json{{"id", id}, {"name", "Toko " + profile}}),
                                    BukalapakFake::token_statement(token)}));
      for (int i = 0; i < GENERATION_COOKIES; ++i)
        reply.with_header("Set-Cookie", "kdgen" + std::to_string(i) + "=" + generation_value(generation) + "; Path=/");
      reply.with_header("Set-Cookie", "XSRF-TOKEN=x" + std::to_string(generation) + "; Path=/");
      return reply;
    });
    bukalapak_.api().on("GET", std::string(BukalapakFake::BALANCE), [](const RecordedRequest& request) {
      const std::string query = request.query();
      const auto g = query.rfind('g');
      const auto amount = g == std::string::npos ? -100 : std::stoll(query.substr(g + 1));
      return FakeReply::json(200, {{"data", {{"wallet_amount", amount}}}});
    });
    for (const auto path : {BukalapakFake::TRANSACTIONS, BukalapakFake::CHAT_ROOMS})
      bukalapak_.api().on("GET", std::string(path), FakeReply::json(200, {{"meta", {{"total", 0}}}}));
  }

  // Starts the program and waits until it answers, which it does only after its start-up work.
  std::unique_ptr<ProgramRunner> start() {
    auto program = std::make_unique<ProgramRunner>(work_.path(), std::vector<std::string>{"silent"}, env());
    if (!program->wait_for_output("Ready on port " + std::to_string(port_), 60s)) {
      ADD_FAILURE() << "the program did not start:\n" << program->output();
      return nullptr;
    }
    if (wait_until_answering(port())) return program;
    ADD_FAILURE() << "the program does not answer:\n" << program->output();
    return nullptr;
  }

  // The log from the last start's banner on: the log file can hold earlier runs too.
  std::string last_run_log() const {
    const std::string text = read_file(work_ / "kiosdeck.log");
    const auto banner = text.rfind("\troot\tINFO\tKiosDeck ");
    return banner == std::string::npos ? text : text.substr(banner);
  }

  // Every session file holds one whole generation, one the fake handed to that profile, never older
  // than what the file held before. Returns the temporary files left beside them.
  std::vector<std::string> check_session_files(const std::string& when) {
    for (int id = 1; id <= profiles_; ++id) {
      SCOPED_TRACE(when + ", profile " + std::to_string(id));
      kiosdeck::pcookies::CookieList cookies;
      try {
        cookies = kiosdeck::pcookies::read_cookies(session_file(id));
      } catch (const std::exception& error) {
        ADD_FAILURE() << "unreadable session file: " << error.what();
        continue;
      }
      const auto generation = cookies.size() == 1 + GENERATION_COOKIES && cookies[1].find("value") != nullptr
                                  ? generation_of(cookies[1]["value"].get<std::string>())
                                  : std::nullopt;
      if (!generation) {
        ADD_FAILURE() << "not one whole session: " << kiosdeck::pcookies::cookies_to_json(cookies).dump().substr(0, 400);
        continue;
      }
      EXPECT_EQ(cookies, session_of(id, *generation)) << "a mix of sessions";
      EXPECT_TRUE(ledger_.issued(id, *generation)) << "generation " << *generation << " was never given to this profile";
      EXPECT_GE(*generation, file_generation_[id]) << "the file went back to an older session";
      file_generation_[id] = std::max(file_generation_[id], *generation);
    }
    return temp_files_in(sessions_);
  }

  // Integrity, and every row a completed flush wrote: Saldo is the generation of the visit behind
  // the row, never below what a completed flush stored.
  void check_database(const std::string& when) {
    SCOPED_TRACE(when);
    kiosdeck::database::testing::OtherProgram db(database_, 10000);
    EXPECT_EQ(db.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db.number("SELECT count(*) FROM Profiles"), profiles_);
    for (int id = 1; id <= profiles_; ++id) {
      const std::string where = " FROM Profiles WHERE Id = " + std::to_string(id);
      const std::int64_t saldo = db.number("SELECT Saldo" + where);
      EXPECT_GE(saldo, flushed_floor_[id]) << "profile " << id << " lost a flushed row";
      EXPECT_TRUE(ledger_.issued(id, saldo)) << "profile " << id << " holds a balance never answered: " << saldo;
      if (saldo > 0) {
        EXPECT_EQ(db.number("SELECT Loggenin" + where), 1) << id;
        EXPECT_EQ(db.text("SELECT StoreName" + where), "Toko " + std::to_string(id));
        EXPECT_EQ(db.text("SELECT length(LastCheck)" + where), "14") << id;
      }
    }
  }

  // From the log of the run just killed: the rows its completed flushes wrote.
  bool note_flushed_rows(const std::string& log) {
    const auto visits = ledger_.run_visits();
    std::map<int, std::size_t> seen;
    bool any = false;
    for (const Pass& pass : passes_in(log)) {
      for (const int id : pass.ids) {
        const std::size_t index = seen[id]++;
        if (!pass.flushed) continue;
        const auto it = visits.find(id);
        if (it == visits.end() || index >= it->second.size()) {
          ADD_FAILURE() << "a flushed pass holds profile " << id << " that the fake never saw";
          continue;
        }
        flushed_floor_[id] = std::max(flushed_floor_[id], it->second[index]);
        any = true;
      }
    }
    return any;
  }

  BukalapakFake bukalapak_;
  Ledger ledger_;
  TempDir work_, data_, temp_;
  fs::path sessions_ = data_.path() / "KiosDeck" / "Sessions";
  fs::path database_ = data_.path() / "KiosDeck" / "database.db";
  int port_ = free_port();
  int profiles_ = 0;
  std::map<int, std::int64_t> file_generation_;
  std::map<int, std::int64_t> flushed_floor_;
};

TEST_F(CrashSafety, SigkillWhileTheBotWritesSessionsAndFlushesLosesNothing) {
  prepare(32, 16);
  write_sessions();
  const std::uint64_t seed =
      env_number("KIOSDECK_CRASH_SEED", static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  const std::uint64_t kills = env_number("KIOSDECK_CRASH_KILLS", 200);
  std::cout << "[ crash ] seed " << seed << " (replay with KIOSDECK_CRASH_SEED=" << seed << "), " << kills << " kills" << std::endl;
  RecordProperty("seed", std::to_string(seed));
  std::mt19937_64 random(seed);
  // The delay's upper end follows the machine: up when kills keep landing before the flush, down
  // when they land after it, so both halves of a pass are hit on a fast or a loaded machine.
  double upper_ms = 400;
  const auto began = std::chrono::steady_clock::now();
  int after_flush = 0, with_temp_files = 0, swept_total = 0;
  std::vector<std::string> stale;

  for (std::uint64_t kill = 1; kill <= kills; ++kill) {
    const std::string when = "kill " + std::to_string(kill) + " (seed " + std::to_string(seed) + ")";
    auto program = start();
    ASSERT_TRUE(program) << when;
    // Start-up: the unfinished files of the last run are gone, the database is whole and complete.
    const auto left = temp_files_in(sessions_);
    for (const auto& name : stale)
      EXPECT_EQ(std::count(left.begin(), left.end(), name), 0) << when << ": not swept: " << name;
    const std::string start_log = last_run_log();
    if (!stale.empty()) {
      EXPECT_NE(start_log.find("Removed " + std::to_string(stale.size()) + " unfinished session file(s)"), std::string::npos)
          << when << "\n" << start_log;
    }
    swept_total += static_cast<int>(stale.size());
    check_database(when);
    if (HasFailure()) return;

    ledger_.begin_run();
    const auto started = http_request(port(), "GET", "/api/bot/start");
    ASSERT_TRUE(started && started->status == 200) << when;
    const auto delay = std::uniform_int_distribution<int>(5, static_cast<int>(upper_ms))(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    program->send_signal(SIGKILL);
    ASSERT_EQ(program->wait_exit(), 128 + SIGKILL) << when;
    program.reset();

    const std::string log = last_run_log();
    EXPECT_EQ(log.find("\tERROR\t"), std::string::npos) << when << "\n" << log;
    EXPECT_EQ(log.find("Bot get result error"), std::string::npos) << when << "\n" << log;
    const bool flushed = note_flushed_rows(log);
    after_flush += flushed ? 1 : 0;
    upper_ms = std::clamp(upper_ms * (flushed ? 0.93 : 1.07), 60.0, 3000.0);
    stale = check_session_files(when);
    with_temp_files += stale.empty() ? 0 : 1;
    if (HasFailure()) return;
  }

  // One more start: the last kill's leftovers swept, the rows there, and the program ends normally.
  auto program = start();
  ASSERT_TRUE(program);
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(sessions_ / name)) << "not swept: " << name;
  check_database("after the last kill");
  program->send_signal(SIGINT);
  EXPECT_EQ(program->wait_exit(), 0) << program->output();

  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();
  std::cout << "[ crash ] " << kills << " kills in " << seconds << " s: " << after_flush << " after a completed flush, "
            << with_temp_files << " left unfinished session files (" << swept_total << " swept at start-up)" << std::endl;
  // Both sides of the flush were hit; over many kills the adaptive delay makes this all but certain.
  if (kills >= 50) {
    EXPECT_GT(after_flush, 0);
    EXPECT_LT(after_flush, static_cast<int>(kills));
  }
}

// The disk of the session files fills up while the bot writes Bukalapak write-backs: the old files
// stay whole, no temporary file is left, the failure is not logged again on every pass, and the
// program goes on serving and checking; once there is room again, the files take the new sessions.
TEST_F(CrashSafety, FullDiskKeepsTheOldSessionsAndTheProgramServing) {
  prepare(4, 4);
  SmallDisk disk(sessions_, "96k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs over the sessions folder: " << disk.error();
  write_sessions();
  fill_up(sessions_ / "filler");

  auto program = start();
  ASSERT_TRUE(program);
  const auto started = http_request(port(), "GET", "/api/bot/start");
  ASSERT_TRUE(started && started->status == 200);
  const auto log = [&] { return last_run_log(); };
  const auto wait_for_flushes = [&](std::size_t count) {
    for (int i = 0; i < 3000 && count_of(log(), "\tINFO\tsaved data...\n") < count; ++i) std::this_thread::sleep_for(20ms);
    return count_of(log(), "\tINFO\tsaved data...\n") >= count;
  };
  ASSERT_TRUE(wait_for_flushes(3)) << log();

  const auto profiles = http_request(port(), "GET", "/api/profiles");
  EXPECT_TRUE(profiles && profiles->status == 200);
  const auto status = http_request(port(), "GET", "/api/bot/status");
  ASSERT_TRUE(status && status->status == 200);
  EXPECT_EQ(json::parse(status->body)["bot_is_running"], true);
  const std::string full_log = log();
  EXPECT_EQ(full_log.find("\tERROR\t"), std::string::npos) << full_log;
  for (int id = 1; id <= profiles_; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(kiosdeck::pcookies::read_cookies(session_file(id)), session_of(id, 0));
    EXPECT_LE(count_of(full_log, "session_" + std::to_string(id) + ".kds"), 1U) << "logged on every pass:\n" << full_log;
  }
  EXPECT_EQ(temp_files_in(sessions_), std::vector<std::string>{});
  check_database("while the disk is full");  // the database is elsewhere: every pass was written
  for (int id = 1; id <= profiles_; ++id)
    EXPECT_GT(kiosdeck::database::testing::OtherProgram(database_).number("SELECT Saldo FROM Profiles WHERE Id = " + std::to_string(id)), 0);

  fs::remove(sessions_ / "filler");
  const std::size_t flushes = count_of(log(), "\tINFO\tsaved data...\n");
  ASSERT_TRUE(wait_for_flushes(flushes + 2)) << log();
  file_generation_.clear();
  check_session_files("after room was made");
  for (int id = 1; id <= profiles_; ++id) EXPECT_GT(file_generation_[id], 0) << "profile " << id << " kept its old session";

  program->send_signal(SIGINT);
  EXPECT_EQ(program->wait_exit(), 0) << program->output();
}

}  // namespace
