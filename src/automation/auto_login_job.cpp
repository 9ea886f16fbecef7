#include "automation/auto_login_job.h"

#include <mutex>

#include <fmt/format.h>

#include "automation/auto_login_stop.h"
#include "automation/bukalapak_automation.h"
#include "automation/shopee_automation.h"
#include "automation/tokopedia_automation.h"
#include "encryption/cipher.h"
#include "helpers/text.h"
#include "livequeue/live_actions.h"
#include "livequeue/live_queue.h"
#include "monitor/profile_refresher.h"
#include "monitor/status_reasons.h"
#include "prettylog/logger.h"
#include "process/main_process.h"

namespace kiosdeck::automation {
namespace {

using database::Profile;

// The stored password deciphered; a text that does not decipher is taken as the password itself
// (profiles entered before passwords were enciphered).
std::string password_of(const Profile& row) {
  const std::string& stored = row.Password;
  if (stored.empty()) return {};
  try {
    return encryption::decrypt(stored);
  } catch (const std::exception&) {
    return stored;
  }
}

// The log-in flow of a marketplace type; nothing for an unknown type.
std::unique_ptr<AutomationBase> flow_of(const std::string& type, std::shared_ptr<process::ProcessItem> process,
                                        PauseClock& clock) {
  if (type == "shopee") return std::make_unique<ShopeeAutomation>(std::move(process), clock);
  if (type == "bukalapak") return std::make_unique<BukalapakAutomation>(std::move(process), clock);
  if (type == "tokopedia") return std::make_unique<TokopediaAutomation>(std::move(process), clock);
  return nullptr;
}

// Steps of one row that drive the window; the caller holds the window's exclusion. Gives whether
// the profile is worth a status refresh.
bool log_in_row(std::shared_ptr<process::ProcessItem>& process, const Profile& row, PauseClock& clock) {
  const std::int64_t id = row.Id;
  bool switched = false;
  if (process::MainProcess::active_profile_id() != id) {
    process::MainProcess::switch_profile_locked(row);
    switched = true;
    // A profile on another folder or proxy gets a window started anew.
    if (auto window = process::MainProcess::process_item()) process = std::move(window);
  }
  auto& log = process->logger();

  const std::string& username = row.Username;
  const std::string password = password_of(row);
  if (username.empty() || password.empty()) {
    log.result_failed("- Gagal: Username / Password belum diisi.");
    return false;
  }

  const std::filesystem::path session_file = process::MainProcess::session_file(id);
  const std::string& type = row.Type;
  LoginResult result = false;
  if (auto flow = flow_of(type, process, clock)) {
    if (!switched) {
      process->driver().navigate_to(process::MainProcess::main_url(type));
      process->load_cookies(session_file);
    }
    result = flow->do_login(username, password);
  } else {
    log.result_failed("Failed: Jenis profile tidak dikenali");
  }
  process->save_cookies(session_file);
  return result == true;
}

// A failure of one row: a closing line for the page, the details for the diagnostic log.
void report_row_error(process::ProcessLogger& log, const Profile& row, const std::exception& error) {
  log.result_failed("- Gagal Memproses AutoLogin");
  const std::string password = password_of(row);
  prettylog::root().log(prettylog::Level::ERROR,
                        helpers::without_secret(fmt::format("Auto Login {}: {}", row.Type, error.what()), password),
                        helpers::without_secret(prettylog::describe_exception(error), password));
}

// The last RESULT_FAILED text of the profile under way, as the window's log wrote it: the reason
// a row shows when its log-in failed. Written by the log's handler, read by the job.
class RowNote {
 public:
  void clear() {
    std::lock_guard lock(mutex_);
    failed_.clear();
  }
  void note(const process::ProcessLogRecord& record) {
    if (record.type != process::type_name(process::ProcessLoggerType::RESULT_FAILED)) return;
    std::lock_guard lock(mutex_);
    failed_ = record.message;
  }
  std::string failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
  }

 private:
  mutable std::mutex mutex_;  // guards failed_; taken alone
  std::string failed_;
};

// Where one profile of the job stands, for its row on the page.
void report_row(const Profile& row, std::string_view state, const std::string& message) {
  livequeue::add_action_message(livequeue::actions::AUTO_LOGIN_PROFILE, {{"Id", row.Id}, {"state", state}, {"message", message}});
}

// Gives whether the profile is logged in at the end (its refresh read it so).
bool handle_row(std::shared_ptr<process::ProcessItem>& process, const Profile& row, const monitor::ProfileRefresher& refresher,
                PauseClock& clock, RowNote& note) {
  // Kept alive for the row's lines when the switch starts the window anew (the new window's log
  // has the same readers).
  const std::shared_ptr<process::ProcessItem> window_at_start = process;
  auto& log = window_at_start->logger();
  note.clear();
  report_row(row, "running", "");
  bool refresh = false;
  bool logged_in = false;
  std::string failure;
  {
    // Taken before the profile's first line, so that a switch that was already under way ends
    // before this profile's lines begin.
    const auto window_use = process::MainProcess::use_window();
    log.info(fmt::format("Autologin Profile: (#{}) {}", row.Id, row.Name));
    try {
      refresh = log_in_row(process, row, clock);
    } catch (const std::exception& error) {
      report_row_error(log, row, error);
    }
  }
  // The refresh only calls the marketplace over HTTP: the window is free for others meanwhile.
  if (refresh) {
    try {
      const auto result = refresher.refresh(row, monitor::PageNotice::live, &prettylog::get_logger("AutoLoginProfiles"));
      logged_in = result.profile.Loggenin == database::Cell(std::int64_t{1});  // the check read it as logged in
      if (!logged_in) {
        if (const auto reason = monitor::StatusReasons::get(std::to_string(row.Id)))
          failure = monitor::reason_text(reason->reason, reason->account);
      }
    } catch (const std::exception& error) {
      report_row_error(log, row, error);
    }
  }
  refresher.save();
  prettylog::root().info("Save update to database...");
  log.info(std::string(AUTO_LOGIN_SEPARATOR));
  // The flow's own words come first: they say what the marketplace showed.
  const std::string flow_failure = note.failed();
  report_row(row, logged_in ? "succeeded" : "failed", logged_in ? std::string() : (flow_failure.empty() ? failure : flow_failure));
  return logged_in;
}

}  // namespace

void auto_logins(process::MainProcess::AutoLoginClaim claim, std::shared_ptr<process::ProcessItem> process,
                 std::vector<database::Profile> rows, std::string opening_text,
                 std::shared_ptr<const monitor::ProfileRefresher> refresher, PauseClock& clock) {
  // Released on every way out of here, which turns capture on again.
  const auto job = std::move(claim);
  try {
    auto note = std::make_shared<RowNote>();
    process->logger().set_handler(process::ProcessLogger::make_handler([note](const process::ProcessLogRecord& record) {
      note->note(record);
      livequeue::add_action_message(livequeue::actions::AUTO_LOGINS_LOG, record.to_json());
    }));
    process::MainProcess::set_capture_cookies(false);
    process->logger().info(opening_text);
    process->logger().info(std::string(AUTO_LOGIN_SEPARATOR));
    std::size_t succeeded = 0;
    std::size_t done = 0;
    for (const auto& row : rows) {
      if (AutoLoginStop::requested()) break;
      succeeded += handle_row(process, row, *refresher, clock, *note) ? 1 : 0;
      ++done;
    }
    const std::size_t skipped = rows.size() - done;
    if (skipped > 0) {
      for (std::size_t i = done; i < rows.size(); ++i) report_row(rows[i], "skipped", "");
      process->logger().info(fmt::format("Login otomatis dihentikan: {} profil dilewati.", skipped));
      process->logger().info(std::string(AUTO_LOGIN_SEPARATOR));
    }
    process->logger().info(">> Auto Login Selesai.");
    process->logger().info("");
    process::MainProcess::set_capture_cookies(true);
    livequeue::add_action_message(livequeue::actions::AUTO_LOGIN_FINISHED, {{"total", rows.size()},
                                                               {"succeeded", succeeded},
                                                               {"failed", done - succeeded},
                                                               {"skipped", skipped},
                                                               {"stopped", skipped > 0}});
  } catch (const std::exception& error) {
    prettylog::root().exception(error, "Auto Login Thread: {}", error.what());
  }
}

}  // namespace kiosdeck::automation
