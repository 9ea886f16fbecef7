#include "webhandlers/webapi/auto_login_handler.h"

#include <memory>
#include <optional>

#include <fmt/format.h>

#include "automation/auto_login_job.h"
#include "automation/auto_login_stop.h"
#include "process/custom_exception.h"
#include "process/main_process.h"
#include "webhandlers/webapi/auto_login_selection.h"

namespace kiosdeck::webhandlers {
namespace {

// What a request answers while a job runs: a second job would log every profile in twice.
constexpr const char* JOB_RUNNING_MESSAGE = "Login otomatis sedang berjalan. Tunggu sampai selesai, lalu coba lagi.";

httpserver::Response answer(bool success, const std::string& message) {
  return BaseHandler::json_output({{"success", success}, {"message", message}});
}

constexpr const char* NO_JOB_MESSAGE = "Tidak ada login otomatis yang berjalan.";
constexpr const char* STOPPING_MESSAGE = "Login otomatis akan berhenti setelah profil yang sedang diproses.";

}  // namespace

httpserver::Response AutoLoginHandler::start(std::string_view item) {
  const auto selection = parse_auto_login_item(item);
  if (!selection) return answer(false, "IDs are Required!");
  std::vector<database::Profile> rows = select_auto_login_rows(*selection);
  if (rows.empty()) return answer(false, "Profile tidak ditemukan dengan id: " + selection_placeholder(*selection));
  std::string opening_text = auto_login_opening_text(*selection, rows.size());

  // Claimed before the window opens, so that two requests at once cannot both start a job. A
  // refusal below drops the claim again.
  auto claim = process::MainProcess::claim_auto_login();
  if (!claim) return answer(false, JOB_RUNNING_MESSAGE);
  // Only the claim's holder clears the stop: one asked for an earlier job must not stop this one.
  automation::AutoLoginStop::clear();
  std::shared_ptr<process::ProcessItem> window;
  try {
    window = process::MainProcess::create_process(rows.front());
  } catch (const process::CustomException& error) {
    return answer(false, error.what());
  }
  // The pool takes copyable work: the claim travels in a shared holder and is moved into the job.
  auto held = std::make_shared<std::optional<process::MainProcess::AutoLoginClaim>>(std::move(claim));
  executor().submit([held, window, rows = std::move(rows), opening_text = std::move(opening_text)]() mutable {
    automation::auto_logins(std::move(**held), std::move(window), std::move(rows), std::move(opening_text));
  });
  return answer(true, "Auto Login Started. Lihat log pada process monitor");
}

httpserver::Response AutoLoginStopHandler::stop() {
  if (!automation::AutoLoginStop::request()) return answer(false, NO_JOB_MESSAGE);
  return answer(true, STOPPING_MESSAGE);
}

void AutoLoginStopHandler::post(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const httpserver::Request&) { return stop(); });
}

void AutoLoginHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const httpserver::Request& request) {
    return start(request.args.empty() ? std::string_view() : std::string_view(request.args.front()));
  });
}

}  // namespace kiosdeck::webhandlers
