// The Bukalapak and Tokopedia checks are still to be written; until then asking for one is an error
// the refresh reports, never a made-up status.
#include <stdexcept>

#include "crawler/profile_check.h"

namespace kiosdeck::crawler {

CheckResult ProfileCheck::cek_status_bukalapak() {
  throw std::logic_error("The Bukalapak status check is not available in this build");
}

CheckResult ProfileCheck::cek_status_tokopedia() {
  throw std::logic_error("The Tokopedia status check is not available in this build");
}

}  // namespace kiosdeck::crawler
