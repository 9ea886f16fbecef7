/*
 * Keeps the auto-login stop request in one process-wide atomic flag. request sets it only while a
 * job runs, and the job reads it before each profile.
 */
#include "automation/auto_login_stop.h"

#include <atomic>

#include "process/main_process.h"

namespace kiosdeck::automation {
namespace {

std::atomic<bool>& stop_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace

void AutoLoginStop::clear() { stop_flag().store(false); }

bool AutoLoginStop::request() {
  if (!process::MainProcess::auto_login_running()) return false;
  stop_flag().store(true);
  return true;
}

bool AutoLoginStop::requested() { return stop_flag().load(); }

}  // namespace kiosdeck::automation
