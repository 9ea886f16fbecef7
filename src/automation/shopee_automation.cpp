/*
 * Drives the Shopee seller log-in. do_login turns any exception of sign_in into an empty result
 * with a generic failure, and finish writes the single closing line. sign_in first checks whether
 * the page already shows the signed-in account; if not, it clears cookies, fills the sign-in form
 * and reads which of five markers appears. The verification button leads to verification_page,
 * which waits about a minute for the user to verify by hand.
 */
#include "automation/shopee_automation.h"

#include <fmt/format.h>

#include "automation/flow_errors.h"
#include "configs/constants.h"
#include "helpers/text.h"

namespace kiosdeck::automation {
namespace {

constexpr const char* SIGNIN_FORM = ".signin-form";
constexpr const char* ACCOUNT_BOX = ".account-info-box .account-info";
// The verification prompt's button, excluding the page's stardust-styled buttons.
constexpr const char* VERIFY_BUTTON = "body.nt-s.nl-l button:not(.stardust-button)";
constexpr const char* LOGGED_IN = "Success: Login berhasil.";

}  // namespace

LoginResult ShopeeAutomation::do_login(const std::string& username, const std::string& password) {
  logger().info("Memulai Auto Login Shopee...");
  Outcome outcome;
  try {
    outcome = sign_in(username, password);
  } catch (const std::exception& error) {
    log_flow_error(error, password, "Proses Login Shopee: {}", ErrorDetails::trace);
    outcome = failed("Gagal memproses Auto Login Shopee!", std::nullopt);
  }
  return finish(outcome);
}

AutomationBase::Outcome ShopeeAutomation::sign_in(const std::string& username, const std::string& password) {
  // Page 1 means the account box already shows, so no log-in is attempted and the result is true.
  auto [page, unused] = _wait_element_exists({SIGNIN_FORM, ACCOUNT_BOX});
  if (page == -1) return failed("Trigger Error!");
  if (page == 1) {
    logger().warning("- Profile sudah dalam posisi login!");
    return succeeded("Selesai!");
  }

  driver().delete_all_cookies();
  driver().navigate_to(configs::constants().SHOPEE_SELLER_ORIGIN + "/account/signin");
  logger().info(fmt::format("Memproses login dengan username {}...", username));
  // Its result is not checked: a missing form makes the find below throw, which do_login reports.
  _wait_element_exist(SIGNIN_FORM);
  find(".signin-form [type=\"text\"]").send_keys(username);
  find(".signin-form [type=\"password\"]").send_keys(password);
  pause_seconds(2);
  find(".signin-form .remember .shopee-checkbox__indicator").click();
  find(".signin-form [type=button]").click();

  auto [position, element] = _wait_element_exists({".login-error", ACCOUNT_BOX, ".shopee-alert.shopee-alert--error",
                                                   ".shopee-form-item__error", VERIFY_BUTTON});
  // Positions 0, 2 and 3 are error texts shown on the page, passed on as the failure reason.
  switch (position) {
    case 0:
    case 2:
    case 3:
      return failed("Gagal: " + helpers::trim_whitespace(element->text()));
    case 1:
      return succeeded(LOGGED_IN);
    case 4:
      return verification_page(*element);
    default:
      return failed("Login Trigger Error!");
  }
}

AutomationBase::Outcome ShopeeAutomation::verification_page(webdriver::Element& button) {
  const std::string text = helpers::trim_whitespace(button.text());
  // Only a button offering verification through a link is waited on; any other text fails at once.
  if (text.find("Verifikasi melalui link") == std::string::npos &&
      text.find("Verifikasi dengan link") == std::string::npos) {
    automation_log().error("Gagal capture OTP: {}", text);
    return failed("Gagal capture OTP: " + text);
  }

  logger().warning("Membutuhkan verifikasi akun");
  logger().warning("- Harap melakukan verifikasi sampai muncul halaman Seller Shopee yang sudah login.");
  logger().warning("- Kemudian biarkan kiosdeck untuk melanjutkan proses");
  logger().warning("Menunggu 60 detik...");
  // Up to 61 lookups with a one-second pause after each miss, giving the user about a minute.
  const bool verified = _wait_element_exist(ACCOUNT_BOX, 60);
  logger().warning("Melanjutkan ke proses selanjutnya");
  if (verified) return succeeded(LOGGED_IN);

  switch (_wait_element_exists({ACCOUNT_BOX, VERIFY_BUTTON}, 3).first) {
    case 0:
      return succeeded(LOGGED_IN);
    case 1:
      // Still unverified, yet the refresh that follows a true result is what the user wants.
      return failed("Gagal: Akun Belum diverifikasi", true);
    default:
      return failed("Gagal: Halaman tidak dikenali.");
  }
}

}  // namespace kiosdeck::automation
