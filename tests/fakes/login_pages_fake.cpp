/*
 * Serves fake marketplace log-in pages on a FakeHttpServer: each subclass constructor registers
 * route handlers that build whole HTML pages from string pieces and answer form posts by looking
 * the posted user up in the shared account table. LoginPagesFake keeps that table and the list of
 * submitted logins behind one mutex, because handlers run as requests arrive while a test may add
 * accounts or read submissions. A successful log-in is a 303 redirect that sets a cookie named by
 * the subclass, and later pages check only for that cookie. Per-test switches are shared atomics
 * captured by the handlers, so a test can flip them while pages are being served.
 */
#include "login_pages_fake.h"

#include <cctype>
#include <string_view>

namespace kiosdeck::testing {
namespace {

// Maps one hexadecimal digit of either case to 0 to 15 and anything else to -1, which form_decode
// uses to reject a malformed escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes form-encoded text: '+' becomes a space and a valid %XX becomes that byte, so "a%2Bb+c"
// gives "a+b c".
std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // Skips the two digits just consumed; the loop's own ++i then moves past the last one.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Percent-encodes every byte except letters and digits as std::isalnum sees them, '-', '_' and
// '.', using upper-case hex; a space becomes %20 rather than '+', so "a b@c" gives "a%20b%40c".
std::string url_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble, then low nibble: byte 0xE9 gives "%E9"; iterating as unsigned char keeps
      // bytes above 127 valid for isalnum and the shifts.
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// The fields of a form body (or a query), decoded; a repeated name keeps its last value.
std::map<std::string, std::string> form_fields(std::string_view body) {
  std::map<std::string, std::string> fields;
  // Splits on '&' one pair at a time: an empty body yields no fields, a trailing '&' adds nothing,
  // "a&&b" adds an empty name, and a pair without '=' maps to an empty value.
  while (!body.empty()) {
    const auto end = body.find('&');
    const std::string_view pair = body.substr(0, end);
    const auto eq = pair.find('=');
    // Name and value are decoded only after splitting, so an encoded %26 or %3D stays inside its
    // value; only the first '=' separates, so "k=a=b" gives k mapped to "a=b".
    fields[form_decode(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : form_decode(pair.substr(eq + 1));
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return fields;
}

// Escapes the four characters that would end HTML text or a double-quoted attribute value early;
// single quotes pass through unchanged.
std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Wraps a fragment in a full UTF-8 HTML document with status 200; body_attributes is pasted raw
// into the body tag, so it must begin with a space.
FakeReply page(std::string_view body, std::string_view body_attributes = "") {
  return FakeReply::text(200, "<!doctype html><html><head><meta charset=\"utf-8\"><title>fake</title></head><body" +
                                  std::string(body_attributes) + ">" + std::string(body) + "</body></html>");
}

// A 303 answer makes the browser follow with a GET, so a form POST that succeeds lands on a page
// instead of being posted again.
FakeReply redirect(const std::string& location) { return FakeReply::text(303, "").with_header("Location", location); }

// Rendered text keeps no-break spaces at both ends where plain blanks would be trimmed away.
std::string with_kept_blanks(std::string_view text) {
  std::string out;
  // Each plain space becomes &nbsp;, so "  ab " gives "&nbsp;&nbsp;ab&nbsp;"; other characters are
  // copied as they are.
  for (char c : text) out += c == ' ' ? std::string("&nbsp;") : std::string(1, c);
  return out;
}

}  // namespace

// Uses the caller's server when one is given, otherwise creates and owns one; own_server_ is
// declared before server_, so it is built first and server_ can point at it.
LoginPagesFake::LoginPagesFake(std::string cookie_name, FakeHttpServer* server)
    : own_server_(server ? nullptr : std::make_unique<FakeHttpServer>()),
      server_(server ? server : own_server_.get()),
      cookie_name_(std::move(cookie_name)) {
  // Reads the name from the query parameter u, as completion_url writes it, and logs that name in
  // without checking that an account exists.
  server_->on("GET", "/fake/complete", [this](const RecordedRequest& request) {
    return login_cookie_redirect(form_fields(request.query())["u"], "/");
  });
}

// Adding a user name that is already present replaces its earlier account.
void LoginPagesFake::add_account(const std::string& username, Account account) {
  std::lock_guard lock(mutex_);
  accounts_[username] = std::move(account);
}

// Returns a copy taken under the lock, so the caller can read it while handlers keep appending.
std::vector<SubmittedLogin> LoginPagesFake::submitted() const {
  std::lock_guard lock(mutex_);
  return submitted_;
}

// The user name is percent-encoded so that characters such as '&', '+' or '@' come back intact
// after the completion route decodes the query.
std::string LoginPagesFake::completion_url(const std::string& username) const {
  return origin() + "/fake/complete?u=" + url_encode(username);
}

// Returns a copy rather than a reference, so the handler can keep using it after the lock is
// released.
std::optional<LoginPagesFake::Account> LoginPagesFake::account(const std::string& username) const {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(username);
  if (it == accounts_.end()) return std::nullopt;
  return it->second;
}

void LoginPagesFake::record(SubmittedLogin login) {
  std::lock_guard lock(mutex_);
  submitted_.push_back(std::move(login));
}

// Only the presence of the cookie name followed by '=' anywhere in the Cookie header counts; the
// value is not matched against any account.
bool LoginPagesFake::logged_in(const RecordedRequest& request) const {
  const auto cookies = request.header("Cookie");
  return cookies && cookies->find(cookie_name_ + "=") != std::string::npos;
}

FakeReply LoginPagesFake::login_cookie_redirect(const std::string& username, const std::string& location) const {
  // The cookie value is the encoded user name with Path=/, so every page of the origin receives
  // it.
  return redirect(location).with_header("Set-Cookie", cookie_name_ + "=" + url_encode(username) + "; Path=/");
}

// Shopee ----------------------------------------------------------------------------------------

namespace {

// The remember flag is a hidden field that starts at "0" and becomes "1" only when the indicator
// span is clicked; the log-in button is type=button and submits through script, and any message is
// placed inside the form.
std::string shopee_signin_form(std::string_view message_html = "") {
  return "<form class=\"signin-form\" method=\"post\" action=\"/fake/signin\">"
         "<input type=\"text\" name=\"username\"><input type=\"password\" name=\"password\">"
         "<input type=\"hidden\" name=\"remember\" value=\"0\" id=\"remember\">"
         "<label class=\"remember\"><span class=\"shopee-checkbox__indicator\" "
         "style=\"display:inline-block;width:16px;height:16px;border:1px solid #888\" "
         "onclick=\"document.getElementById('remember').value='1'\"></span> Ingat saya</label>"
         "<button type=\"button\" onclick=\"this.form.submit()\">Log in</button>" +
         std::string(message_html) + "</form>";
}

// The label is padded with spaces inside the second button; the first button is the back button.
std::string shopee_verify_page(std::string_view label) {
  return "<p>Verifikasi akun</p><button class=\"stardust-button\">Kembali</button><button> " + std::string(label) +
         " </button>";
}

}  // namespace

ShopeeLoginFake::ShopeeLoginFake(FakeHttpServer* server) : LoginPagesFake("shopee_fake_session", server) {
  // Shows the seller's account box when the session cookie is present, otherwise the sign-in form.
  this->server().on("GET", "/", [this](const RecordedRequest& request) {
    if (logged_in(request))
      return page("<div class=\"account-info-box\"><span class=\"account-info\">tokomaju</span></div>");
    return page(shopee_signin_form());
  });
  // Captures a copy of the shared atomic so each request reads the current set_form_broken value;
  // when it is set, the form has unnamed inputs and neither the remember box nor a button.
  this->server().on("GET", "/account/signin", [broken = broken_](const RecordedRequest&) {
    if (broken->load())
      return page("<form class=\"signin-form\"><input type=\"text\"><input type=\"password\"></form>");
    return page(shopee_signin_form());
  });
  this->server().on("GET", "/verify/link", [](const RecordedRequest&) {
    return page(shopee_verify_page("Verifikasi melalui link"), " class=\"nt-s nl-l\"");
  });
  this->server().on("GET", "/verify/otp", [](const RecordedRequest&) {
    return page(shopee_verify_page("Verifikasi dengan OTP"), " class=\"nt-s nl-l\"");
  });
  // Every post is recorded before the account check, so failed attempts also appear in
  // submitted(); fields absent from the body read as empty strings through map operator[].
  this->server().on("POST", "/fake/signin", [this](const RecordedRequest& request) {
    auto fields = form_fields(request.body);
    record({fields["username"], fields["password"], fields["remember"]});
    const auto found = account(fields["username"]);
    // An unknown user and a wrong password give the same error; behaviour is read only after the
    // password matches, and any behaviour not listed below logs in.
    if (!found || found->password != fields["password"])
      return page(shopee_signin_form(std::string("<div class=\"login-error\"> ") + LOGIN_ERROR + " </div>"));
    if (found->behaviour == "alert")
      return page(shopee_signin_form("<div class=\"shopee-alert shopee-alert--error\"> Terlalu banyak percobaan </div>"));
    if (found->behaviour == "form-error")
      return page(shopee_signin_form("<div class=\"shopee-form-item__error\"> Nomor telepon tidak valid </div>"));
    if (found->behaviour == "verify-link") return redirect("/verify/link");
    if (found->behaviour == "verify-otp") return redirect("/verify/otp");
    return login_cookie_redirect(fields["username"], "/");
  });
}

// Bukalapak -------------------------------------------------------------------------------------

namespace {

// The first step asks only for the user name and posts it to /fake/identify; any message follows
// the form.
std::string bukalapak_two_step_form(std::string_view message_html = "") {
  return "<form method=\"post\" action=\"/fake/identify\"><input type=\"text\" id=\"LoginID\" name=\"username\"></form>" +
         std::string(message_html);
}

// The second step carries the user name in a hidden field, escaped because it sits inside a
// double-quoted value; id_attributes is pasted raw into the password input.
std::string bukalapak_password_form(const std::string& username, std::string_view id_attributes) {
  return "<form method=\"post\" action=\"/fake/login\"><input type=\"hidden\" name=\"user_session[username]\" value=\"" +
         escape_html(username) + "\"><input type=\"password\" name=\"user_session[password]\"" +
         std::string(id_attributes) + "><button type=\"submit\" id=\"btn-login\">Login</button></form>";
}

constexpr std::string_view BUKALAPAK_CODE_INPUT = "<p>Kode OTP</p><input type=\"text\" class=\"bl-text-field__input\">";

}  // namespace

BukalapakLoginFake::BukalapakLoginFake(FakeHttpServer* server) : LoginPagesFake("bukalapak_fake_session", server) {
  this->server().on("GET", "/", [this](const RecordedRequest& request) {
    if (logged_in(request)) return page("<div class=\"bl-avatar\">T</div>");
    return page("<p>Belum masuk</p>");
  });
  // form_ starts as two_step; the one-page form posts user name and password straight to
  // /fake/login.
  this->server().on("GET", "/login", [form = form_](const RecordedRequest&) {
    if (form->load() == Form::two_step) return page(bukalapak_two_step_form());
    if (form->load() == Form::none) return page("<p>Sedang dalam pemeliharaan</p>");
    return page(
        "<form method=\"post\" action=\"/fake/login\"><input type=\"text\" name=\"user_session[username]\">"
        "<input type=\"password\" name=\"user_session[password]\"><button type=\"submit\">Login</button></form>");
  });
  // Nothing is recorded at this step; "otp" shows the code input alone, so no password can follow,
  // and every other known user gets the password step.
  this->server().on("POST", "/fake/identify", [this](const RecordedRequest& request) {
    auto fields = form_fields(request.body);
    const auto found = account(fields["username"]);
    if (!found) return page(bukalapak_two_step_form(std::string("<p class=\"bl-text--error\"> ") + UNKNOWN_USER + " </p>"));
    if (found->behaviour == "otp") return page(BUKALAPAK_CODE_INPUT);
    if (found->behaviour == "otp-and-password")
      return page(std::string(BUKALAPAK_CODE_INPUT) + bukalapak_password_form(fields["username"], " id=\"Password\""));
    return page(bukalapak_password_form(fields["username"], " id=\"Password\""));
  });
  this->server().on("POST", "/fake/login", [this](const RecordedRequest& request) {
    auto fields = form_fields(request.body);
    const std::string username = fields["user_session[username]"];
    // The remember field stays empty for this marketplace.
    record({username, fields["user_session[password]"], ""});
    const auto found = account(username);
    if (!found || found->password != fields["user_session[password]"])
      return page(std::string("<div class=\"login-error\"> ") + WRONG_PASSWORD + " </div>");
    // "sms" stops at a verification page without setting the cookie; completion_url finishes that
    // log-in.
    if (found->behaviour == "sms")
      return page("<p>Verifikasi</p><div class=\"js-tfa-step--request\" data-channel=\"SMS\">Kirim SMS</div>");
    return login_cookie_redirect(username, "/");
  });
}

// Takes effect on the next GET /login, because that handler loads the atomic on each request.
void BukalapakLoginFake::set_form(Form form) { form_->store(form); }

// Tokopedia -------------------------------------------------------------------------------------

namespace {

// The e-mail travels on in a hidden field, escaped for the attribute, and any message follows the
// form.
std::string tokopedia_password_form(const std::string& email, std::string_view message_html = "") {
  return "<form method=\"post\" action=\"/fake/password\" data-testid=\"loginform\"><input type=\"hidden\" name=\"email\" value=\"" +
         escape_html(email) +
         "\"><input type=\"password\" id=\"password-input\" name=\"password\">"
         "<button type=\"submit\" aria-label=\"login-button\">Masuk</button></form>" +
         std::string(message_html);
}

// The e-mail dialog stays hidden until the header button is clicked, and its submit button is
// re-enabled on each input only for an e-mail shape or 9 to 15 digits.
constexpr std::string_view TOKOPEDIA_LOGGED_OUT_HEADER =
    "<header><button data-testid=\"btnHeaderLogin\" "
    "onclick=\"document.getElementById('dialog').style.display='block'\">Masuk</button></header>"
    "<div id=\"dialog\" style=\"display:none\"><form method=\"post\" action=\"/fake/email\">"
    "<input type=\"text\" data-testid=\"email-phone-input\" name=\"email\" "
    "oninput=\"document.getElementById('email-phone-submit').disabled = "
    "!/^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$|^[0-9]{9,15}$/.test(this.value)\">"
    "<button type=\"submit\" id=\"email-phone-submit\" disabled>Selanjutnya</button></form></div>";

}  // namespace

TokopediaLoginFake::TokopediaLoginFake(FakeHttpServer* server) : LoginPagesFake("tokopedia_fake_session", server) {
  this->server().on("GET", "/", [this](const RecordedRequest& request) {
    if (logged_in(request)) return page("<header><a data-testid=\"btnHeaderMyProfile\" href=\"#\">Profil</a></header>");
    return page(TOKOPEDIA_LOGGED_OUT_HEADER);
  });
  // Looks up by the e-mail alone and records nothing; "sms-first" skips the password entirely, and
  // an unknown address gets a heading whose spaces become &nbsp; so the blanks around UNKNOWN_USER
  // survive rendering.
  this->server().on("POST", "/fake/email", [this](const RecordedRequest& request) {
    auto fields = form_fields(request.body);
    const auto found = account(fields["email"]);
    if (!found)
      return page("<div class=\"unf-dialog__wrapper\"><h2 class=\"unf-heading--h2\">" + with_kept_blanks(UNKNOWN_USER) +
                  "</h2></div>");
    if (found->behaviour == "sms-first") return page("<p>Pilih metode verifikasi</p><div aria-label=\"sms\">SMS</div>");
    return page(tokopedia_password_form(fields["email"]));
  });
  this->server().on("POST", "/fake/password", [this](const RecordedRequest& request) {
    auto fields = form_fields(request.body);
    // Recorded before the check, with an empty remember field.
    record({fields["email"], fields["password"], ""});
    const auto found = account(fields["email"]);
    if (!found || found->password != fields["password"])
      return page(tokopedia_password_form(fields["email"], std::string("<div><p class=\"css-ui54tx\"> ") +
                                                               WRONG_PASSWORD + " </p></div>"));
    // "sms" and "authenticator" stop at a code page without setting the cookie.
    if (found->behaviour == "sms") return page("<div aria-label=\"sms\">SMS</div>");
    if (found->behaviour == "authenticator") return page("<div aria-label=\"google_authenticator\">Authenticator</div>");
    return login_cookie_redirect(fields["email"], "/");
  });
}

}  // namespace kiosdeck::testing
