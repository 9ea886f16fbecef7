#pragma once
#include "automation/automation_base.h"

namespace kiosdeck::automation {

// Logs a Tokopedia account in through the log-in dialog of the public site: the user name, then
// the password, waiting where the account asks for a one-time or authenticator code.
class TokopediaAutomation : public AutomationBase {
 public:
  using AutomationBase::AutomationBase;
  LoginResult do_login(const std::string& username, const std::string& password) override;

  // How long the e-mail step's submit button may take to become clickable, and how often the
  // client looks.
  static constexpr std::chrono::seconds SUBMIT_CLICKABLE_TIMEOUT{3};
  static constexpr std::chrono::milliseconds SUBMIT_CLICKABLE_POLL{500};

 private:
  Outcome sign_in(const std::string& username, const std::string& password);
  Outcome password_step(const std::string& password);
  Outcome code_step();
};

}  // namespace kiosdeck::automation
