#include "monitor/profile_refresher.h"

#include "database/stack_profile_update.h"
#include "monitor/profile_broadcast.h"

namespace kiosdeck::monitor {

ProfileHook ProfileRefresher::page_hook(PageNotice notice) const {
  // A plain function in the hook: copying it, as the bot does for every refresh it hands out,
  // allocates nothing.
  if (notice == PageNotice::live) return broadcast_profiles_updated;
  return {};
}

RefreshResult ProfileRefresher::refresh(const database::Profile& profile, PageNotice notice,
                                        const prettylog::Logger* logger) const {
  return refresh_porfile_status(profile, logger, page_hook(notice));
}

RefreshResult ProfileRefresher::refresh(const database::Profile& profile, const prettylog::Logger* logger,
                                        const ProfileHook& hook, const PassReads* pass) const {
  return refresh_porfile_status(profile, logger, hook, pass);
}

void ProfileRefresher::save() const { database::StackProfileUpdate::push_update(); }

}  // namespace kiosdeck::monitor
