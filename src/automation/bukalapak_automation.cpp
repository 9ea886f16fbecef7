/*
 * Drives the Bukalapak log-in. do_login wraps sign_in so that any exception becomes an empty
 * result with a generic failure line, and finish writes the single closing line. sign_in clears
 * cookies, opens the accounts login page and waits for either form: the one-page form is filled
 * and submitted at once, while the two-step form goes through two_step, which may end the flow
 * early. Both paths then meet in outcome_page, which reads the page the submission led to.
 */
#include "automation/bukalapak_automation.h"

#include <fmt/format.h>

#include "automation/flow_errors.h"
#include "configs/constants.h"
#include "helpers/text.h"

namespace kiosdeck::automation {

LoginResult BukalapakAutomation::do_login(const std::string& username, const std::string& password) {
  logger().info("Memulai Auto Login Bukalapak...");
  Outcome outcome;
  try {
    outcome = sign_in(username, password);
  } catch (const std::exception& error) {
    log_flow_error(error, password, "Proses Login Bukalapak: {}", ErrorDetails::trace);
    // An empty result, not false, tells the caller the attempt broke off rather than failed.
    outcome = failed("Gagal memproses Auto Login Bukalapak!", std::nullopt);
  }
  return finish(outcome);
}

AutomationBase::Outcome BukalapakAutomation::sign_in(const std::string& username, const std::string& password) {
  // The login page then opens without the cookies the window carried before.
  driver().delete_all_cookies();
  driver().navigate_to(configs::constants().BUKALAPAK_ACCOUNTS_ORIGIN + "/login");
  logger().info(fmt::format("Memproses login dengan username {}...", username));

  // Position 0 is the one-page form, 1 is the two-step LoginID field, and -1 means neither
  // appeared within the wait.
  auto [form, element] = _wait_element_exists({"[name=\"user_session[username]\"]", "#LoginID"});
  if (form == 0) {
    find("[name=\"user_session[username]\"]").send_keys(username);
    find("[name=\"user_session[password]\"]").send_keys(password);
    find("[type=\"submit\"]").click();
  } else if (form == 1) {
    if (auto ended = two_step(*element, username, password)) return *ended;
  } else {
    automation_log().error("Tidak menemukan form login");
    return failed("Login Trigger Error!");
  }
  return outcome_page();
}

std::optional<AutomationBase::Outcome> BukalapakAutomation::two_step(webdriver::Element& login_id,
                                                                     const std::string& username,
                                                                     const std::string& password) {
  login_id.send_keys(username);
  login_id.send_keys(webdriver::keys::ENTER);
  pause_seconds(1);

  // After the user name is sent, the page shows an error text, a password field, or (position 2)
  // the field taken as the one-time code input.
  auto [position, element] = _wait_element_exists({".bl-text--error", "#Password", ".bl-text-field__input"});
  switch (position) {
    case 0:
      return failed("Gagal: " + helpers::trim_whitespace(element->text()));
    case 1:
      element->send_keys(password);
      find("#btn-login").click();
      // Nothing lets sign_in go on to outcome_page once the password is submitted.
      return std::nullopt;
    case 2:
      logger().warning("Membutuhkan OTP");
      logger().warning("- Harap masukkan OTP sampai muncul halaman bukalapak yang sudah login.");
      logger().warning("- Silahkan resume untuk melanjutkan proses setelah login berhasil");
      logger().warning("Menunggu 20 detik...");
      // A fixed pause: the user types the code into the window meanwhile.
      pause_seconds(20);
      logger().warning("Melanjutkan ke proses selanjutnya");
      return std::nullopt;
    default:
      automation_log().error("Error after submit email");
      return failed("Login Trigger Error!");
  }
}

AutomationBase::Outcome BukalapakAutomation::outcome_page() {
  auto [position, element] =
      _wait_element_exists({".login-error", ".bl-avatar", ".js-tfa-step--request[data-channel=\"SMS\"]"});
  switch (position) {
    case 0:
      return failed("Gagal: " + helpers::trim_whitespace(element->text()));
    case 1:
      return succeeded("Success: Login berhasil.");
    case 2:
      return failed("Gagal: Membutuhkan OTP, harap login manual");
    default:
      return failed("Login Trigger Error!");
  }
}

}  // namespace kiosdeck::automation
