// The bot loop on a real database, against a loopback Shopee seller centre, reading its own log.
#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "botengine/bot_clock.h"
#include "botengine/parallel_method.h"
#include "support/installation.h"
#include "support/typed_profile.h"
#include "botengine_live_page.h"
#include "database/stack_profile_update.h"
#include "database_fixture.h"
#include "fakes/shopee_seller_fake.h"

namespace kiosdeck::botengine {
namespace {

using database::StackProfileUpdate;
using testing::eventually;
using testing::FakeReply;
using testing::Json;
using testing::ShopeeSellerFake;
using monitor::RefreshResult;
using namespace std::chrono_literals;

// The layout of the "Start time: " and "End time: " stamps and of pass_time_text: three-letter day
// and month names, a day of month padded with a space, a 24-hour time whose seconds may reach 60,
// and a four-digit year. It is used only with FullMatch, so nothing may surround it.
constexpr const char* TIME_LAYOUT = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}";

// Holds the seller centre's log-in answers until opened, so a pass can be caught in flight.
// Holding one answer holds the whole fake (it serves on one thread).
class Gate {
 public:
  // Opening on destruction releases any log-in request still waiting, so the fake's single serving
  // thread is not left blocked when the test ends.
  ~Gate() { open(); }
  void open() {
    // Setting a promise twice throws, and the test, this destructor and the fixture's destructor
    // may each open the same gate, so only the first call sets it.
    std::call_once(opened_, [this] { promise_.set_value(); });
  }
  void install(ShopeeSellerFake& fake) {
    // Each request copies the shared future and blocks on the common state; once opened, every
    // later request answers at once with the fake's user and shop ids.
    fake.server().on("GET", std::string(ShopeeSellerFake::LOGIN), [future = future_](const testing::RecordedRequest&) {
      future.wait();
      return FakeReply::json(200, {{"id", ShopeeSellerFake::USER_ID}, {"shopid", ShopeeSellerFake::SHOP_ID}});
    });
  }

 private:
  std::promise<void> promise_;
  // Built from promise_ in its initialiser, so promise_ must stay declared before this member.
  std::shared_future<void> future_ = promise_.get_future().share();
  std::once_flag opened_;
};

class BotLoopTest : public ::testing::Test {
 protected:
  // Each test starts with an empty update queue, notifications off, a 200 ms pause between passes,
  // no item hook, and an end hook that records every pass's results. The thread count is taken
  // last, before any bot thread exists.
  BotLoopTest() {
    StackProfileUpdate::push_update();
    database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, false);
    ParallelMethod::set_looping_delay(200ms);
    ParallelMethod::set_on_loop_item({});
    ParallelMethod::set_on_loop_item_end(
        [this](const std::vector<RefreshResult>& results) {
          std::lock_guard lock(mutex_);
          passes_.push_back(results);
        },
        "pass_recorder");
    baseline_threads_ = testing::thread_count();
  }
  // The gate opens first so a pass held at the fake can finish; otherwise waiting for the loop
  // would block. The thread check then proves the bot left no thread behind, and the static
  // settings go back to their defaults for the next test.
  ~BotLoopTest() override {
    gate_.open();
    if (ParallelMethod::is_running()) ParallelMethod::stop();
    EXPECT_TRUE(ParallelMethod::wait_loop_ended(60s));
    EXPECT_TRUE(eventually([&] { return testing::thread_count() == baseline_threads_; }))
        << testing::thread_count() << " threads, " << baseline_threads_ << " before the bot";
    ParallelMethod::set_on_loop_item({});
    ParallelMethod::set_on_loop_item_end({}, "on_loop_item_end");
    ParallelMethod::set_looping_delay(ParallelMethod::DEFAULT_LOOPING_DELAY);
    // Writes out whatever a test left queued, so no row carries over into the next test.
    StackProfileUpdate::push_update();
  }

  // An active Shopee profile with a session file.
  Json add_profile(std::int64_t last_check, int active = 1) {
    // LastCheck decides the order in which passes pick profiles; active defaults to 1.
    const Json row = env.add_profile({{"Name", "Toko"}, {"Type", "shopee"}, {"LastCheck", last_check}, {"IsActive", active}});
    env.write_session(row["Id"], testing::shopee_session());
    return row["Id"];
  }

  std::size_t passes_done() {
    std::lock_guard lock(mutex_);
    return passes_.size();
  }
  std::vector<RefreshResult> pass(std::size_t index) {
    std::lock_guard lock(mutex_);
    return passes_.at(index);
  }
  // Counts end-hook calls, so only passes that reached their flush are counted.
  bool wait_passes(std::size_t n) {
    return eventually([&] { return passes_done() >= n; }, 60s);
  }
  bool wait_for_line(const std::string& text, std::size_t times = 1) {
    return eventually([&] { return env.count("kiosdeck.botengine", text) >= times; }, 60s);
  }
  bool wait_for_login_request() {
    // The first request to the fake means a pass has begun refreshing; with the gate installed it
    // is then held in flight.
    return eventually([&] { return !shopee.server().requests().empty(); });
  }

  std::vector<std::string> bot_lines() const { return env.messages("kiosdeck.botengine"); }
  std::vector<std::string> pass_lines() const {
    std::vector<std::string> out;
    for (const auto& line : bot_lines())
      if (line.starts_with("Memproses profile: ")) out.push_back(line);
    return out;
  }
  std::size_t flushes() const { return env.count("kiosdeck.botengine", "saved data..."); }

  // No pass begins before the one before it has ended, whichever loop ran it.
  void expect_one_pass_at_a_time() const {
    bool in_pass = false;
    // A pass opens with its "Memproses profile: " line and closes with "End time: " or, when it
    // fails, with "Pararel bot error: ". A second opening before a close means two passes
    // overlapped.
    for (const auto& line : bot_lines()) {
      if (line.starts_with("Memproses profile: ")) {
        EXPECT_FALSE(in_pass) << "two passes at once";
        in_pass = true;
      } else if (line.starts_with("End time: ") || line.starts_with("Pararel bot error: ")) {
        in_pass = false;
      }
    }
  }

  // Builds the exact opening line of a pass: ids whose dumps are 3 and 4 give "Memproses profile:
  // [3, 4]".
  std::string id_list(const std::vector<Json>& ids) const {
    std::string text = "Memproses profile: [";
    for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? ", " : "") + ids[i].dump();
    return text + "]";
  }

  // Declared before env, which reads its origin, since members are built in declaration order.
  ShopeeSellerFake shopee;
  testing::MonitorEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee.origin()}}};
  Gate gate_;
  std::mutex mutex_;  // guards passes_ (written by the loop's end hook)
  std::vector<std::vector<RefreshResult>> passes_;
  // Thread count before the bot started, checked again in the destructor.
  std::size_t baseline_threads_ = 0;
};

TEST_F(BotLoopTest, SevenProfilesInTwoPassesOfFiveOldestFirst) {
  // The default pause, so the log shows "--- Delaying 3 seconds".
  ParallelMethod::set_looping_delay(ParallelMethod::DEFAULT_LOOPING_DELAY);
  // Filled from the end, so ids[0] has LastCheck 0 and ids[k] has 20200101000000 + k, while the
  // rows are created in the opposite order.
  std::vector<Json> ids;
  // Inserted newest first, so the order can only come from LastCheck.
  for (int i = 6; i >= 0; --i) ids.insert(ids.begin(), add_profile(i == 0 ? 0 : 20200101000000 + i));
  const auto db = configs::constants().APP_DATABASE;
  // The database file's change counter, compared at the end with the number of flushes.
  const auto commits_before = database::testing::file_change_counter(db);

  ParallelMethod::start(5);
  EXPECT_TRUE(ParallelMethod::is_running());
  ASSERT_TRUE(wait_passes(2));
  ParallelMethod::stop();
  ASSERT_TRUE(ParallelMethod::wait_loop_ended(60s));
  EXPECT_FALSE(ParallelMethod::is_running());

  const auto lines = bot_lines();
  // Eight lines for each of the two passes.
  ASSERT_GE(lines.size(), 16U);
  EXPECT_EQ(lines[0], "Started...");
  EXPECT_EQ(lines[1], id_list({ids[0], ids[1], ids[2], ids[3], ids[4]}));
  EXPECT_TRUE(RE2::FullMatch(lines[2], std::string("Start time: ") + TIME_LAYOUT)) << lines[2];
  EXPECT_EQ(lines[3], "saving update to database...");
  EXPECT_EQ(lines[4], "saved data...");
  EXPECT_EQ(lines[5], "Firing hook 'on_loop_item_end': pass_recorder");
  EXPECT_TRUE(RE2::FullMatch(lines[6], std::string("End time: ") + TIME_LAYOUT)) << lines[6];
  EXPECT_EQ(lines[7], "--- Delaying 3 seconds");

  // Second pass: the two never taken, then three of the five just checked.
  std::string pass_two = lines[8];
  const std::string head = id_list({ids[5], ids[6]});
  // The head is taken without its closing bracket and followed by ", ": the two never-checked
  // profiles lead and more ids follow.
  ASSERT_TRUE(pass_two.starts_with(head.substr(0, head.size() - 1) + ", ")) << pass_two;
  std::set<std::string> again;
  // An id is matched with a space before it and a comma or bracket after, so one id cannot match
  // inside a longer one. Three of the first five reappear, filling the pass to five.
  for (const auto& id : {ids[0], ids[1], ids[2], ids[3], ids[4]})
    if (pass_two.find(" " + id.dump() + ",") != std::string::npos || pass_two.find(" " + id.dump() + "]") != std::string::npos)
      again.insert(id.dump());
  EXPECT_EQ(again.size(), 3U) << pass_two;
  // The line between is the second pass's start time.
  EXPECT_EQ(lines[10], "saving update to database...");

  // Each refresh logs under its place in the pass.
  for (int place = 1; place <= 5; ++place) {
    // The place in the pass names the logger, so bot_1 to bot_5 each first log the profile at that
    // place, oldest first.
    const auto slot = env.messages("kiosdeck.botengine.bot_" + std::to_string(place));
    ASSERT_FALSE(slot.empty());
    EXPECT_EQ(slot.front(), "Start checking profile #" + ids[static_cast<std::size_t>(place - 1)].dump());
  }
  // Five checkers give five places and no sixth logger.
  EXPECT_TRUE(env.messages("kiosdeck.botengine.bot_6").empty());

  ASSERT_EQ(pass(0).size(), 5U);
  ASSERT_EQ(pass(1).size(), 5U);
  for (const auto& result : pass(0)) {
    EXPECT_TRUE(result.success);
    EXPECT_EQ(testing::json_of(result.profile)["StoreName"], ShopeeSellerFake::STORE_NAME);
  }
  for (const auto& id : ids) {
    const Json stored = env.row(id);
    EXPECT_EQ(stored["Loggenin"], 1);
    // Each row's LastCheck was rewritten by a refresh, past the largest seeded value.
    EXPECT_GT(stored["LastCheck"].get<std::int64_t>(), 20200101000006);
  }
  // One write transaction per pass, however many profiles it refreshed.
  EXPECT_EQ(database::testing::file_change_counter(db) - commits_before, flushes());
  EXPECT_EQ(flushes(), passes_done());
  EXPECT_EQ(env.count("kiosdeck.botengine", "Stooped"), 1U);
}

TEST_F(BotLoopTest, NothingToRefreshRepeatsTheSelectionWithoutFlushing) {
  struct Case {
    std::string name;
    std::int64_t children;
    int active;
    std::size_t threads;  // the pool's
  };
  // threads is how many threads above the baseline the running bot keeps: one with no checkers,
  // six with five checkers.
  for (const Case& c : {Case{"zero checkers", 0, 1, 1}, Case{"no active profile", 5, 0, 6}}) {
    SCOPED_TRACE(c.name);
    add_profile(0, c.active);
    database::ProfileModel::set_profile_active(c.active ? -1 : 0);
    const auto db = configs::constants().APP_DATABASE;
    const auto commits_before = database::testing::file_change_counter(db);
    // The log lives across both cases, so the skip lines are counted from what the first case
    // left.
    const auto skips_before = env.count("kiosdeck.botengine", "Skip, tidak ada profile untuk diproses");

    ParallelMethod::start(c.children);
    // Three more skip lines prove the selection repeats rather than running once.
    ASSERT_TRUE(wait_for_line("Skip, tidak ada profile untuk diproses", skips_before + 3));
    EXPECT_TRUE(eventually([&] { return testing::thread_count() == baseline_threads_ + c.threads; }))
        << testing::thread_count() - baseline_threads_;
    ParallelMethod::stop();
    ASSERT_TRUE(ParallelMethod::wait_loop_ended(60s));

    EXPECT_TRUE(pass_lines().empty());
    EXPECT_EQ(flushes(), 0U);
    EXPECT_EQ(passes_done(), 0U) << "no end hook either";
    // Nothing was written, no change reached the database file, and the fake saw no request.
    EXPECT_EQ(database::testing::file_change_counter(db), commits_before);
    EXPECT_TRUE(shopee.server().requests().empty());
    EXPECT_TRUE(eventually([&] { return testing::thread_count() == baseline_threads_; }));
  }
}

TEST_F(BotLoopTest, StopDuringAPassLetsItFinishAndFlushWithoutAPause) {
  gate_.install(shopee);
  const Json first = add_profile(0);
  const Json second = add_profile(1);
  ParallelMethod::start(2);
  // Both refreshes are now held at the gate.
  ASSERT_TRUE(wait_for_login_request());

  // stop returns without waiting for the pass; the pass still ends and flushes once the gate
  // opens.
  ParallelMethod::stop();
  EXPECT_FALSE(ParallelMethod::is_running());
  EXPECT_EQ(env.count("kiosdeck.botengine", "Stooped"), 1U) << "written at once";
  EXPECT_EQ(env.count("kiosdeck.botengine", "saving update to database..."), 0U) << "the refreshes still wait";

  gate_.open();
  ASSERT_TRUE(ParallelMethod::wait_loop_ended(60s));
  const auto lines = bot_lines();
  const auto stopped_at = std::find(lines.begin(), lines.end(), "Stooped");
  ASSERT_NE(std::find(stopped_at, lines.end(), "saved data..."), lines.end()) << "the pass was flushed after the stop";
  // A stopped loop flushes its last pass and ends without the pause.
  for (const auto& line : lines) EXPECT_FALSE(line.starts_with("--- Delaying")) << line;
  EXPECT_EQ(pass_lines().size(), 1U);
  ASSERT_EQ(passes_done(), 1U);
  EXPECT_EQ(pass(0).size(), 2U);
  EXPECT_EQ(env.row(first)["Loggenin"], 1);
  EXPECT_EQ(env.row(second)["Loggenin"], 1);
}

TEST_F(BotLoopTest, StopThenStartAtOnceWithAnotherCount) {
  gate_.install(shopee);
  for (int i = 0; i < 6; ++i) add_profile(i);
  ParallelMethod::start(2);
  ASSERT_TRUE(wait_for_login_request());
  ParallelMethod::stop();
  // The new loop with three checkers begins while the old pass is still held.
  ParallelMethod::start(3);
  EXPECT_TRUE(ParallelMethod::is_running());
  EXPECT_EQ(pass_lines().size(), 1U) << "the new loop waits for the old one's pass";

  gate_.open();
  ASSERT_TRUE(wait_passes(3));
  ParallelMethod::stop();
  ASSERT_TRUE(ParallelMethod::wait_loop_ended(60s));

  const auto passes = pass_lines();
  ASSERT_GE(passes.size(), 3U);
  // A pass line with n ids has n - 1 commas.
  auto size_of = [](const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; };
  // The held pass keeps its two checkers; every later pass uses three.
  EXPECT_EQ(size_of(passes[0]), 2);
  for (std::size_t i = 1; i < passes.size(); ++i) EXPECT_EQ(size_of(passes[i]), 3) << passes[i];
  // One "Started..." per loop: the stopped one and the new one.
  EXPECT_EQ(env.count("kiosdeck.botengine", "Started..."), 2U);
  expect_one_pass_at_a_time();
}

TEST_F(BotLoopTest, StartWhileRunningLeavesOneLoop) {
  gate_.install(shopee);
  for (int i = 0; i < 4; ++i) add_profile(i);
  ParallelMethod::start(1);
  ASSERT_TRUE(wait_for_login_request());
  // A second start while a one-checker pass is held.
  ParallelMethod::start(2);
  gate_.open();
  ASSERT_TRUE(wait_passes(3));
  ParallelMethod::stop();
  ASSERT_TRUE(ParallelMethod::wait_loop_ended(60s));
  const auto passes = pass_lines();
  // The held pass has a single id and every later pass two, so the second count replaced the first
  // and only one loop went on.
  EXPECT_EQ(std::count(passes[0].begin(), passes[0].end(), ','), 0) << passes[0];
  for (std::size_t i = 1; i < passes.size(); ++i) EXPECT_EQ(std::count(passes[i].begin(), passes[i].end(), ','), 1);
  expect_one_pass_at_a_time();
}

TEST_F(BotLoopTest, OneFailingRefreshIsLoggedAndTheOthersAreCollected) {
  const Json ids[] = {add_profile(0), add_profile(1), add_profile(2)};
  const std::string failing = ids[1].dump();
  // The hook throws only for the middle profile; the other two refreshes still finish.
  ParallelMethod::set_on_loop_item(testing::json_hook([failing](const Json& row) {
    if (row["Id"].dump() == failing) throw std::runtime_error("hook down for #" + failing);
  }));
  ParallelMethod::start(3);
  ASSERT_TRUE(wait_passes(1));
  ParallelMethod::stop();
  ASSERT_TRUE(ParallelMethod::wait_loop_ended(60s));

  // The failed profile is left out of the pass's results.
  ASSERT_EQ(pass(0).size(), 2U);
  for (const auto& result : pass(0)) EXPECT_NE(testing::json_of(result.profile)["Id"].dump(), failing);
  const auto lines = bot_lines();
  const auto error = std::find(lines.begin(), lines.end(), "Bot get result error: hook down for #" + failing);
  ASSERT_NE(error, lines.end());
  EXPECT_EQ(*(error - 1), "") << "the failure's trace comes first, as the record's details";
  // The failure is logged before the pass flushes.
  EXPECT_LT(error, std::find(lines.begin(), lines.end(), "saving update to database..."));
  EXPECT_EQ(flushes(), 1U);
  // Each row, the failing one included, was queued before its hook ran.
  for (const auto& id : ids) EXPECT_EQ(env.row(id)["Loggenin"], 1) << "queued before its hook failed";
}

TEST_F(BotLoopTest, FailedFlushEndsTheLoopAsStoppedAndKeepsTheRowsQueued) {
  // Connected before the start so the bot's status messages reach it.
  testing::LivePage page;
  gate_.install(shopee);
  const Json first = add_profile(0);
  const Json second = add_profile(1);
  ParallelMethod::start(2);
  ASSERT_TRUE(wait_for_login_request());
  // Discards what the start sent, so only the messages of the failure remain.
  page.drain();

  // Another program holds the write lock past the busy time-out.
  database::testing::OtherProgram other(configs::constants().APP_DATABASE);
  // Holds the write lock, so the pass's flush fails once the gate lets the refreshes end.
  other.must("BEGIN IMMEDIATE");
  gate_.open();
  ASSERT_TRUE(ParallelMethod::wait_loop_ended(60s));

  bool logged = false;
  for (const auto& r : env.log())
    logged |= r.logger == "kiosdeck.botengine" && r.level == "ERROR" && r.message.starts_with("Pararel bot error: ");
  EXPECT_TRUE(logged);
  EXPECT_FALSE(ParallelMethod::is_running());
  // Exactly one status message, announcing that the bot no longer runs.
  EXPECT_EQ(page.drain("BOT_STATUS_CHANGED"), (std::vector<Json>{Json{{"is_running", false}}}));
  EXPECT_EQ(passes_done(), 0U) << "no end hook after a failed flush";
  // Both refreshed rows are still queued after the failed flush.
  EXPECT_EQ(StackProfileUpdate::pending(), 2U);

  other.must("COMMIT");
  // With the lock released, the queued rows are written.
  StackProfileUpdate::push_update();
  EXPECT_EQ(env.row(first)["Loggenin"], 1);
  EXPECT_EQ(env.row(second)["Loggenin"], 1);

  // From there the bot starts like a stopped one.
  ParallelMethod::start(1);
  EXPECT_TRUE(ParallelMethod::is_running());
  ASSERT_TRUE(wait_passes(1));
}

TEST_F(BotLoopTest, ItemHookSetDuringAPassServesTheNextPass) {
  gate_.install(shopee);
  const Json first = add_profile(0);
  const Json second = add_profile(1);
  std::mutex seen_mutex;
  std::vector<std::string> seen;
  auto hook = [&](std::string name) {
    return testing::json_hook([&, name](const Json& row) {
      std::lock_guard lock(seen_mutex);
      seen.push_back(name + " " + row["Id"].dump());
    });
  };
  // One checker takes the profile with LastCheck 0 first; its pass begins with hook A.
  ParallelMethod::set_on_loop_item(hook("A"));
  ParallelMethod::start(1);
  ASSERT_TRUE(wait_for_login_request());
  // Changed while the first pass is held at the gate.
  ParallelMethod::set_on_loop_item(hook("B"));
  gate_.open();
  ASSERT_TRUE(wait_passes(2));
  ParallelMethod::stop();
  ASSERT_TRUE(ParallelMethod::wait_loop_ended(60s));
  std::lock_guard lock(seen_mutex);
  ASSERT_GE(seen.size(), 2U);
  // The held pass keeps the hook it started with; the next pass, with the other profile, uses B.
  EXPECT_EQ(seen[0], "A " + first.dump());
  EXPECT_EQ(seen[1], "B " + second.dump());
}

TEST_F(BotLoopTest, NegativeCountIsRefusedBeforeAnythingChanges) {
  // Refused before any thread starts or any state changes.
  EXPECT_THROW(ParallelMethod::start(-1), std::invalid_argument);
  EXPECT_FALSE(ParallelMethod::is_running());
  EXPECT_EQ(testing::thread_count(), baseline_threads_);

  add_profile(0);
  ParallelMethod::start(1);
  ASSERT_TRUE(wait_passes(1));
  // A refused count while running leaves the running loop in place.
  EXPECT_THROW(ParallelMethod::start(-3), std::invalid_argument);
  EXPECT_TRUE(ParallelMethod::is_running());
  ASSERT_TRUE(wait_passes(2));
  EXPECT_EQ(env.count("kiosdeck.botengine", "Started..."), 1U) << "the running loop was left alone";
}

TEST(BotClock, DelayAndTimeTexts) {
  // Seconds without trailing zeros: 3000 ms is "3", 250 ms is "0.25", zero is "0".
  EXPECT_EQ(seconds_text(3000ms), "3");
  EXPECT_EQ(seconds_text(250ms), "0.25");
  EXPECT_EQ(seconds_text(0ms), "0");
  EXPECT_TRUE(RE2::FullMatch(pass_time_text(), TIME_LAYOUT)) << pass_time_text();
}

}  // namespace
}  // namespace kiosdeck::botengine
