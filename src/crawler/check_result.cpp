#include "crawler/check_result.h"

namespace kiosdeck::crawler {

CheckResult make_default_result() {
  CheckResult result = CheckResult::object();
  result["Loggenin"] = 0;
  result["StoreName"] = "";
  result["NotifOrderPending"] = 0;
  result["NotifChat"] = 0;
  result["NotifComment"] = 0;
  result["Saldo"] = 0;
  result["LastUpdate"] = 0;
  return result;
}

}  // namespace kiosdeck::crawler
