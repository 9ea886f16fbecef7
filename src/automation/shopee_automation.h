#pragma once
#include "automation/automation_base.h"

namespace kiosdeck::automation {

// Logs a Shopee seller in on the seller centre's sign-in form; waits up to a minute when the
// account asks for a verification through a link.
class ShopeeAutomation : public AutomationBase {
 public:
  using AutomationBase::AutomationBase;
  LoginResult do_login(const std::string& username, const std::string& password) override;

 private:
  Outcome sign_in(const std::string& username, const std::string& password);
  Outcome verification_page(webdriver::Element& button);
};

}  // namespace kiosdeck::automation
