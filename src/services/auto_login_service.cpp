#include "services/auto_login_service.h"

#include <memory>
#include <optional>
#include <vector>

#include "automation/auto_login_job.h"
#include "automation/auto_login_stop.h"
#include "process/custom_exception.h"
#include "process/main_process.h"

namespace kiosdeck::services {
namespace {

// What a request answers while a job runs: a second job would log every profile in twice.
constexpr const char* JOB_RUNNING_MESSAGE = "Login otomatis sedang berjalan. Tunggu sampai selesai, lalu coba lagi.";
constexpr const char* STARTED_MESSAGE = "Auto Login Started. Lihat log pada process monitor";
constexpr const char* NO_JOB_MESSAGE = "Tidak ada login otomatis yang berjalan.";
constexpr const char* STOPPING_MESSAGE = "Login otomatis akan berhenti setelah profil yang sedang diproses.";

}  // namespace

Outcome<std::string> AutoLoginService::start(const AutoLoginSelection& selection) const {
  std::vector<database::Profile> rows = select_auto_login_profiles(selection);
  if (rows.empty()) return not_found("Profile tidak ditemukan dengan id: " + selection_placeholder(selection));
  std::string opening_text = auto_login_opening_text(selection, rows.size());

  // Claimed before the window opens, so that two requests at once cannot both start a job. A
  // refusal below drops the claim again.
  auto claim = process::MainProcess::claim_auto_login();
  if (!claim) return refused(JOB_RUNNING_MESSAGE);
  // Only the claim's holder clears the stop: one asked for an earlier job must not stop this one.
  automation::AutoLoginStop::clear();
  std::shared_ptr<process::ProcessItem> window;
  try {
    window = process::MainProcess::create_process(rows.front());
  } catch (const process::CustomException& error) {
    return failed(error.what());
  }
  // The runner takes copyable work: the claim travels in a shared holder and is moved into the job.
  auto held = std::make_shared<std::optional<process::MainProcess::AutoLoginClaim>>(std::move(claim));
  run_job_([held, window, rows = std::move(rows), opening_text = std::move(opening_text), refresher = refresher_]() mutable {
    automation::auto_logins(std::move(**held), std::move(window), std::move(rows), std::move(opening_text),
                            std::move(refresher));
  });
  return std::string(STARTED_MESSAGE);
}

Outcome<std::string> AutoLoginService::stop() const {
  if (!automation::AutoLoginStop::request()) return refused(NO_JOB_MESSAGE);
  return std::string(STOPPING_MESSAGE);
}

}  // namespace kiosdeck::services
