#pragma once
#include "automation/automation_base.h"

namespace kiosdeck::automation {

// Logs a Bukalapak account in on the accounts site, through its one-page form or its two-step
// form (user name first, then the password or a one-time code that the user types by hand).
class BukalapakAutomation : public AutomationBase {
 public:
  using AutomationBase::AutomationBase;
  LoginResult do_login(const std::string& username, const std::string& password) override;

 private:
  Outcome sign_in(const std::string& username, const std::string& password);
  // The two-step form; nothing when the flow goes on to the outcome page.
  std::optional<Outcome> two_step(webdriver::Element& login_id, const std::string& username,
                                  const std::string& password);
  Outcome outcome_page();
};

}  // namespace kiosdeck::automation
