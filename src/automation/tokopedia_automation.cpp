#include "automation/tokopedia_automation.h"

#include "automation/flow_errors.h"
#include "configs/constants.h"
#include "helpers/text.h"
#include "webdriver/webdriver_error.h"

namespace kiosdeck::automation {
namespace {

constexpr const char* LOGIN_BUTTON = "[data-testid=\"btnHeaderLogin\"]";
constexpr const char* PROFILE_BUTTON = "[data-testid=\"btnHeaderMyProfile\"]";
constexpr const char* EMAIL_INPUT = "[data-testid=\"email-phone-input\"]";
constexpr const char* PASSWORD_BUTTON = "[aria-label=\"login-button\"]";
constexpr const char* SMS = "[aria-label=\"sms\"]";
constexpr const char* AUTHENTICATOR = "[aria-label=\"google_authenticator\"]";

// Whether a failure of the e-mail step's submit button means the button was not there to click:
// it never became clickable, went away, or something lay over it. Any other failure (a browser
// that no longer answers, a closed window) is not the seller's e-mail address at fault.
bool submit_unavailable(const webdriver::WebDriverError& error) {
  using namespace webdriver::error_code;
  return error.is(TIMEOUT) || error.is(NO_SUCH_ELEMENT) || error.is(STALE_ELEMENT) ||
         error.is("element click intercepted") || error.is("element not interactable");
}

}  // namespace

LoginResult TokopediaAutomation::do_login(const std::string& username, const std::string& password) {
  logger().info("Memulai Auto Login Tokopedia...");
  Outcome outcome;
  try {
    outcome = sign_in(username, password);
  } catch (const std::exception& error) {
    log_flow_error(error, password, "Proses Login Tokopedia: {}", ErrorDetails::none);
    automation_log().error("Debug: {}", error_trace(error, password));
    outcome = failed("Gagal memproses Auto Login Tokopedia!", std::nullopt);
  }
  return finish(outcome);
}

AutomationBase::Outcome TokopediaAutomation::sign_in(const std::string& username, const std::string& password) {
  driver().navigate_to(configs::constants().TOKOPEDIA_WEB_ORIGIN + "/");
  const int header = _wait_element_exists({LOGIN_BUTTON, PROFILE_BUTTON}).first;
  if (header == -1) return failed("Trigger Error!");
  if (header == 1) {
    logger().warning("- Profile sudah dalam posisi login!");
    return succeeded("Selesai!");
  }
  find(LOGIN_BUTTON).click();

  try {
    auto email = _wait_element_exists({EMAIL_INPUT}).second;
    if (!email) throw webdriver::WebDriverError("no such element", "no element matches " + std::string(EMAIL_INPUT));
    email->send_keys(username);
  } catch (const std::exception& error) {
    log_flow_error(error, password, "Debug: {}", ErrorDetails::trace);
    automation_log().error("Debug: {}", error_trace(error, password));
    return failed("Gagal: Tidak menemukan form login!");
  }

  try {
    driver().wait_until_clickable("#email-phone-submit", SUBMIT_CLICKABLE_TIMEOUT, SUBMIT_CLICKABLE_POLL).click();
  } catch (const webdriver::WebDriverError& error) {
    if (!submit_unavailable(error)) throw;
    return failed("Gagal: Format email salah!");
  }

  auto [position, element] =
      _wait_element_exists({PASSWORD_BUTTON, "[class*=unf-dialog] h2[class*=unf-heading]", SMS}, 5);
  switch (position) {
    case 0:
      return password_step(password);
    case 1:
      return failed("Gagal: " + element->text());
    case 2:
      return code_step();
    default:
      return failed("Trigger Error!");
  }
}

AutomationBase::Outcome TokopediaAutomation::password_step(const std::string& password) {
  find("#password-input").send_keys(password);
  pause_seconds(1);
  find(PASSWORD_BUTTON).click();
  auto [position, element] =
      _wait_element_exists({PROFILE_BUTTON, "[data-testid=\"loginform\"] + div .css-ui54tx", SMS, AUTHENTICATOR});
  // Read before the next wait: the form may redraw its error text meanwhile.
  const std::string error_text = position == 1 ? helpers::trim_whitespace(element->text()) : std::string();
  _wait_element_gone("#new_user_session .c-btn--red.is-active", 10);
  switch (position) {
    case 0:
      return succeeded("Success: Login berhasil.");
    case 1:
      return failed("Gagal: " + error_text);
    case 2:
    case 3:
      return code_step();
    default:
      return failed("Login Trigger Error!");
  }
}

AutomationBase::Outcome TokopediaAutomation::code_step() {
  logger().warning("Membutuhkan OTP");
  logger().warning("- Harap masukkan OTP sampai halaman muncul dashboard tokopedia.");
  logger().warning("- Kemudian biarkan kiosdeck untuk melanjutkan proses");
  logger().warning("Menunggu 20 detik...");
  // A fixed pause: the user enters the code in the window meanwhile.
  pause_seconds(20);
  logger().warning("Melanjutkan ke proses selanjutnya");
  switch (_wait_element_exists({PROFILE_BUTTON, SMS, AUTHENTICATOR}).first) {
    case 0:
      return succeeded("Success: Login berhasil.");
    case 1:
    case 2:
      // The code is still pending; a refresh shows the user where the profile stands.
      return failed("Gagal: OTP Belum diverifikasi", true);
    default:
      return failed("Gagal: Halaman tidak dikenali.");
  }
}

}  // namespace kiosdeck::automation
