#pragma once
#include "database/profile.h"
#include "monitor/refresh_profile_status.h"
#include "prettylog/logger.h"

namespace kiosdeck::monitor {

// Whether the open pages hear of a refreshed profile from the refresh itself.
enum class PageNotice {
  // Nothing is queued: the caller answers with the result (the refresh_status command).
  none,
  // UPDATED_PROFILE with the refreshed profile (broadcast_profiles_updated), as soon as its update
  // is queued.
  live,
};

// The one owner of profile refreshes and of the flush of the profile-update queue
// (database::StackProfileUpdate): a caller refreshes through it, saying whether pages hear of each
// refreshed profile, and writes what it queued with save() when its work is done. No other module
// flushes the queue, so who writes when, and who tells the pages, is decided here.
//
// Built once at start-up and shared; holds nothing between calls, so any thread but the event
// loop may use one object at the same time as others (the queue has its own lock).
class ProfileRefresher {
 public:
  // The hook that carries `notice` to the pages: empty for none, broadcast_profiles_updated for
  // live. The bot's item hook is set to the live one.
  ProfileHook page_hook(PageNotice notice) const;

  // One refresh (refresh_porfile_status) whose pages hear of it as `notice` says. `logger`: every
  // line of the refresh and its checker; nullptr for kiosdeck.webhandlers.commons. Throws what the
  // refresh throws; the update stays queued when it was queued before the failure.
  RefreshResult refresh(const database::Profile& profile, PageNotice notice,
                        const prettylog::Logger* logger = nullptr) const;

  // The bot's refresh: `hook` is its item hook as read when the refresh was handed out, and `pass`
  // the pass's reads (nullptr: the refresh reads its own).
  RefreshResult refresh(const database::Profile& profile, const prettylog::Logger* logger, const ProfileHook& hook,
                        const PassReads* pass) const;

  // Writes every queued update in one transaction (StackProfileUpdate::push_update). A failure goes
  // to the caller and the rows stay queued for the next save by anyone. Holds the queue's lock for
  // the whole write, which may wait up to the database's busy time-out.
  void save() const;
};

}  // namespace kiosdeck::monitor
