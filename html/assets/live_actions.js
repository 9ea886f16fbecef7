// The names of the live messages the program sends ({"action": name, "data": ...}), in one place:
// every module subscribes through these, so the list of what the page listens to is read here.
export const LIVE = Object.freeze({
  INSERTED_PROFILE: 'INSERTED_PROFILE',
  UPDATED_PROFILE: 'UPDATED_PROFILE',
  DELETED_PROFILES: 'DELETED_PROFILES',
  UPDATED_PROXY: 'UPDATED_PROXY',
  BOT_STATUS_CHANGED: 'BOT_STATUS_CHANGED',
  CHROMEDRIVER_UPDATE: 'CHROMEDRIVER_UPDATE',
  AUTO_LOGINS_LOG: 'AUTO_LOGINS_LOG',
  AUTO_LOGIN_PROFILE: 'AUTO_LOGIN_PROFILE',
  AUTO_LOGIN_FINISHED: 'AUTO_LOGIN_FINISHED',
});

// Every action that changes the profile list.
export const PROFILE_CHANGES = Object.freeze([LIVE.UPDATED_PROFILE, LIVE.INSERTED_PROFILE, LIVE.DELETED_PROFILES]);
