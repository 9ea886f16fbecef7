// The application page: connection state, bot state, profile management, and the live log. This
// is where the page's parts are made and joined; each part knows only what it is handed here.
import { LiveChannel } from './live_channel.js';
import { prependLine, showConnection } from './ui.js';
import { initConnectionControls } from './connection.js';
import { initBot } from './bot.js';
import { initDriver } from './driver.js';
import { initHistory, openHistory } from './history.js';
import { initDashboardTrend } from './dashboard_trend.js';
import { initLayout } from './layout.js';
import { initOfflineState } from './offline_state.js';
import { initLiveLog } from './live_log.js';
import { initAlerts } from './alerts.js';
import { initAutoLogin } from './autologin.js';
import { BrowserWindow } from './browser_window.js';
import { initSpreadsheet } from './spreadsheet.js';
import { initProxies } from './proxies.js';
import { displayName } from './profile_columns.js';
import { ProfileStore } from './profile_store.js';
import { ProfileOrder } from './profile_order.js';
import { ProfilesTable } from './profiles_table.js';
import { ProfileSelection } from './profile_selection.js';
import { ProfileDeletion } from './profile_deletion.js';
import { ProfilesControls } from './profiles_controls.js';
import { ProfileForm, savedText } from './profile_form.js';
import { ProfilePause } from './profile_pause.js';
import { StatusReasons } from './status_reason.js';
import { showLoginTurn } from './row_feedback.js';

const channel = new LiveChannel();
const $ = (id) => document.getElementById(id);

// The profile panel and what works on its rows: alerts on risen counters, automatic log-in, the
// browser window's commands, the spreadsheet and the proxies. `afterImport` runs once the list
// was read again after a spreadsheet import.
function initProfiles({ afterImport }, root = $('profiles-panel')) {
  if (!root) return;
  const alerts = initAlerts();
  const notify = (text, tone) => alerts?.addMessage(text, tone);
  const store = new ProfileStore();
  const order = new ProfileOrder();
  // A reason that changed repaints the row's status cell.
  const reasons = new StatusReasons((ids) => table.repaint(ids));
  const table = new ProfilesTable(root, store, { order, reasons });
  const { feedback } = table;
  const say = (text, isError = false) => table.say(text, isError);
  const selection = new ProfileSelection(root, table);
  const selected = () => selection.ids();
  const deletion = new ProfileDeletion(root, store, say);
  const pause = new ProfilePause(root, store, { feedback, selection: selected, say });
  const form = new ProfileForm(root, {
    rowOf: (id) => store.get(id),
    onSaved: (row, created) => {
      store.insert(row);
      table.flush();
      if (row && row.Id !== undefined) {
        const id = String(row.Id);
        // A new row lands where the order puts it, often out of sight.
        if (created) feedback.reveal(id);
        feedback.show(id, savedText(created), 'ok');
      }
    },
    onGone: (id) => store.remove([id]),
  });
  const autoLogin = initAutoLogin(channel, {
    selection: selected,
    notify,
    countOf: (which) => store.countFor(which),
    onRow: (data) => showLoginTurn(feedback, data),
  });
  const browserWindow = new BrowserWindow(store, {
    notify,
    onRow: (id, text, tone) => {
      feedback.show(String(id), text, tone);
      // "Check now" answers with the row alone: its reason is read afterwards.
      if (tone !== 'busy') reasons.readSoon();
    },
    say: (text, tone) => say(text, tone === 'error'),
    onStatus: (data) => autoLogin?.programState(data),
  });
  if (autoLogin) autoLogin.readStatus = () => browserWindow.read();
  initSpreadsheet({
    onImported: async () => {
      await store.load();
      afterImport();
    },
  });
  const proxies = initProxies(root, { recordOf: (id) => table.recordOf(id), form, selection: selected, say }, channel);

  store.on('updated', (id, row, before, { alert }) => {
    if (alert) alerts?.check(before, row, displayName(row));
  });
  store.on('removed', (ids) => form.noteRemoved(ids));
  store.on('loaded', () => proxies.markers.load());
  table.on('record', (id) => proxies.markers.paint(id));
  selection.on('change', (count) => {
    autoLogin?.selectionChanged(count);
    pause.selectionChanged(count);
    proxies.bulk.selectionChanged(count);
  });

  new ProfilesControls(root, { store, table, order, selection, deletion, form, pause, window: browserWindow, openHistory }).start();
  form.start();
  table.start();
  selection.start();
  deletion.start();
  pause.start();
  reasons.start(channel);
  store.start(channel);
  browserWindow.start(channel);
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
  initProfiles({ afterImport: () => bot?.dashboard.load() });
  initConnectionControls(channel);
  initHistory(channel);
  initDashboardTrend(channel);
  initDriver(channel);
  initLiveLog(channel, $('events'), $('clear-events'));
  channel.start();
}

start();
