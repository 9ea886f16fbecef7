// The application page: connection state, bot state, profile management, and the live log.
import { LiveChannel } from './live_channel.js';
import { createLineFeed, prependLine, showConnection } from './ui.js';
import { initProfiles } from './profiles.js';
import { initConnectionControls } from './connection.js';
import { initBot } from './bot.js';
import { describeDriverUpdate, initDriver } from './driver.js';
import { initHistory } from './history.js';
import { initDashboardTrend } from './dashboard_trend.js';
import { initLayout } from './layout.js';
import { initOfflineState } from './offline_state.js';
import { LIVE } from './live_actions.js';

const channel = new LiveChannel();
const $ = (id) => document.getElementById(id);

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

function start() {
  initLayout();
  initOfflineState(channel);
  channel.onState((state) => {
    showConnection($('connection'), $('connection-text'), state);
    if (state.name === 'open') prependLine($('events'), 'Terhubung ke server', 'info');
  });
  const bot = initBot(channel);
  // The importing page reads the list and the totals again at once rather than wait for the
  // live messages of every imported profile.
  initProfiles(channel, { afterImport: () => bot?.dashboard.load() });
  initConnectionControls(channel);
  initHistory(channel);
  initDashboardTrend(channel);
  initDriver(channel);
  // The bot can send a hundred messages a second: the live log takes them in batches.
  const feed = createLineFeed($('events'));
  channel.on('*', (data, action) => feed.push(describe(action, data)));
  $('clear-events').addEventListener('click', () => feed.clear());
  channel.start();
}

start();
