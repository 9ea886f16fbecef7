// The live log: one line for every live message the program sends, newest first.
import { LIVE } from './live_actions.js';
import { createLineFeed } from './ui.js';
import { describeDriverUpdate } from './driver.js';

function profileLabel(row) {
  if (!row || typeof row !== 'object') return 'profil tidak dikenal';
  const name = row.Name || `Profil #${row.Id}`;
  const store = typeof row.StoreName === 'string' && row.StoreName ? ` — ${row.StoreName}` : '';
  return `${name}${store}`;
}

const LOGIN_TURNS = { running: 'sedang diproses', succeeded: 'berhasil', failed: 'gagal', skipped: 'dilewati' };
function describeLoginTurn(data) {
  const id = data && data.Id !== undefined ? data.Id : '?';
  return `Login otomatis profil #${id}: ${LOGIN_TURNS[data && data.state] || String(data && data.state)}`;
}

function describe(action, data) {
  switch (action) {
    case LIVE.UPDATED_PROFILE: return `Profil diperbarui: ${profileLabel(data)}`;
    case LIVE.INSERTED_PROFILE: return `Profil ditambahkan: ${profileLabel(data)}`;
    case LIVE.DELETED_PROFILES: return `Profil dihapus: ${(data && data.deleted_ids || []).join(', ')}`;
    case LIVE.BOT_STATUS_CHANGED: return data && data.is_running ? 'Bot berjalan' : 'Bot berhenti';
    case LIVE.CHROMEDRIVER_UPDATE: return describeDriverUpdate(data);
    case LIVE.AUTO_LOGINS_LOG: return `Login otomatis: ${data && data.message !== undefined ? data.message : ''}`;
    case LIVE.AUTO_LOGIN_PROFILE: return describeLoginTurn(data);
    case LIVE.AUTO_LOGIN_FINISHED: return data ? `Login otomatis ${data.stopped ? 'dihentikan' : 'selesai'}: ${data.succeeded} berhasil, ${data.failed} gagal` : 'Login otomatis selesai';
    default: return `${action}`;
  }
}

// list: the log's list element; clear: its button that empties it.
export function initLiveLog(channel, list, clear) {
  // The bot can send a hundred messages a second: the live log takes them in batches.
  const feed = createLineFeed(list);
  channel.on('*', (data, action) => feed.push(describe(action, data)));
  clear.addEventListener('click', () => feed.clear());
}
