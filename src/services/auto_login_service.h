#pragma once
#include <functional>
#include <memory>
#include <string>

#include "monitor/profile_refresher.h"
#include "services/auto_login_selection.h"
#include "services/outcome.h"

namespace kiosdeck::services {

// Runs a long job on a thread that may wait on browsers for minutes (the request workers).
using JobRunner = std::function<void(std::function<void()>)>;

// The auto-login job: which profiles it takes, one job at a time, and its stop. The job itself
// (automation::auto_logins) reports its progress through AUTO_LOGINS_LOG, AUTO_LOGIN_PROFILE and
// AUTO_LOGIN_FINISHED live messages; it refreshes and saves the profiles it logged in through
// `refresher`.
class AutoLoginService {
 public:
  AutoLoginService(JobRunner run_job, std::shared_ptr<const monitor::ProfileRefresher> refresher)
      : run_job_(std::move(run_job)), refresher_(std::move(refresher)) {}

  // Selects the profiles, claims the window, opens it on the first profile and hands the job to
  // the job runner; the text to show. Errors: not_found "Profile tidak ditemukan dengan id: ...",
  // refused while another job runs, failed with the browser's text when the window cannot open.
  Outcome<std::string> start(const AutoLoginSelection& selection) const;

  // Asks the running job to stop after the profile under way; the text to show. refused when no
  // job runs.
  Outcome<std::string> stop() const;

 private:
  JobRunner run_job_;
  std::shared_ptr<const monitor::ProfileRefresher> refresher_;
};

}  // namespace kiosdeck::services
