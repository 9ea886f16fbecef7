#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_http_server.h"

namespace kiosdeck::testing {

// Log-in pages of the three marketplaces, as plain server-rendered forms: every step of a log-in
// is a form post answered by the next page, so a click or an Enter that submits returns once the
// next page is shown. Which page follows a user name is chosen by the account's behaviour.
// A logged-in browser carries a cookie of the fake's own name; the pages of the logged-in seller
// show the elements the flows look for. Pages are added to a server given by the caller (so a
// status-check fake can share the origin) or to one of the fake's own.

// A user name and password pair as a form carried it.
struct SubmittedLogin {
  std::string username;
  std::string password;
  std::string remember;  // Shopee: "1" when the keep-me-signed-in box was ticked
};

class LoginPagesFake {
 public:
  // What an account's log-in leads to; each fake reads the names it knows.
  struct Account {
    std::string password;
    std::string behaviour = "ok";
  };

  explicit LoginPagesFake(std::string cookie_name, FakeHttpServer* server);
  virtual ~LoginPagesFake() = default;

  void add_account(const std::string& username, Account account);
  std::vector<SubmittedLogin> submitted() const;
  FakeHttpServer& server() { return *server_; }
  std::string origin() const { return server_->origin(); }
  const std::string& cookie_name() const { return cookie_name_; }
  // The page a user reaches by finishing a verification or a one-time code by hand: it logs the
  // browser in (sets the cookie) and shows the logged-in page.
  std::string completion_url(const std::string& username) const;

 protected:
  std::optional<Account> account(const std::string& username) const;
  void record(SubmittedLogin login);
  bool logged_in(const RecordedRequest& request) const;
  FakeReply login_cookie_redirect(const std::string& username, const std::string& location) const;

 private:
  std::unique_ptr<FakeHttpServer> own_server_;
  FakeHttpServer* server_;
  std::string cookie_name_;
  mutable std::mutex mutex_;  // guards accounts_ and submitted_; held only to copy or add
  std::map<std::string, Account> accounts_;
  std::vector<SubmittedLogin> submitted_;
};

// SHOPEE_SELLER_ORIGIN: "/" (the seller home: account box when logged in, the sign-in form
// otherwise), "/account/signin" and the verification page. Behaviours: "ok", "alert" (the
// red alert box), "form-error" (an error under a field), "verify-link" and "verify-otp" (the
// verification page with "Verifikasi melalui link" or "Verifikasi dengan OTP"). An unknown user or
// a wrong password gives the .login-error text.
class ShopeeLoginFake : public LoginPagesFake {
 public:
  explicit ShopeeLoginFake(FakeHttpServer* server = nullptr);
  // A sign-in form without its keep-me-signed-in box and button (a changed page).
  void set_form_broken(bool broken) { broken_->store(broken); }
  static constexpr const char* LOGIN_ERROR = "Username atau kata sandi salah";

 private:
  std::shared_ptr<std::atomic<bool>> broken_ = std::make_shared<std::atomic<bool>>(false);
};

// BUKALAPAK_ACCOUNTS_ORIGIN: "/login" as the one-page form, the two-step form or a page without
// a form (set_form).
// Behaviours: "ok", "sms" (the SMS verification step after the password), "otp" (the code input
// after the user name, two-step only), "otp-and-password" (both the password field and the code
// input after the user name). An unknown user gives .bl-text--error after the user name (two-step);
// a wrong password gives .login-error.
class BukalapakLoginFake : public LoginPagesFake {
 public:
  explicit BukalapakLoginFake(FakeHttpServer* server = nullptr);
  enum class Form { one_page, two_step, none };
  void set_form(Form form);
  static constexpr const char* UNKNOWN_USER = "Akun tidak ditemukan";
  static constexpr const char* WRONG_PASSWORD = "Password yang kamu masukkan salah";

 private:
  std::shared_ptr<std::atomic<Form>> form_ = std::make_shared<std::atomic<Form>>(Form::two_step);
};

// TOKOPEDIA_WEB_ORIGIN: "/" with the header's log-in button and its e-mail dialog (the submit
// button is enabled only for an e-mail address or a telephone number), or the profile button when
// logged in. Behaviours: "ok", "sms" and "authenticator" (a code after the password), "sms-first"
// (the SMS choice right after the e-mail). An unknown user gives a dialog heading with
// UNKNOWN_USER (white space around it kept); a wrong password gives the form's error text.
class TokopediaLoginFake : public LoginPagesFake {
 public:
  explicit TokopediaLoginFake(FakeHttpServer* server = nullptr);
  static constexpr const char* UNKNOWN_USER = "  Email belum terdaftar  ";
  static constexpr const char* WRONG_PASSWORD = "Kata sandi salah";
};

}  // namespace kiosdeck::testing
