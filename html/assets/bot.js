// The bot panel: start and stop with the bot's true state, the dashboard totals, and the bot's
// settings (parallel checks, alert sound). The state shown always comes from the program: the
// answer of /api/bot/status (on load and after every reconnect), of a start or stop, and the
// BOT_STATUS_CHANGED messages every page receives, so pages never disagree for long.
import { formatCount, formatRupiah } from './format.js';
import { getJson, requestJson } from './api.js';
import { LIVE, PROFILE_CHANGES } from './live_actions.js';

export const MIN_PARALLEL = 1;
export const MAX_PARALLEL = 50;

const TEXT = {
  unknown: 'Belum diketahui',
  offline: 'Tidak diketahui — program tidak tersambung',
  running: 'Berjalan',
  stopped: 'Berhenti',
  start: 'Mulai bot',
  stop: 'Hentikan bot',
  starting: 'Memulai…',
  stopping: 'Menghentikan…',
  commandFailed: 'Perintah bot gagal',
  dashboardFailed: 'Gagal memuat dasbor',
  settingsFailed: 'Gagal memuat pengaturan',
  saving: 'Menyimpan…',
  saved: 'Pengaturan disimpan.',
  unchanged: 'Tidak ada perubahan untuk disimpan.',
  savedRestarted: 'Pengaturan disimpan; bot berjalan lagi dengan jumlah baru.',
  saveFailed: 'Gagal menyimpan pengaturan',
  badParallel: `Jumlah pemeriksaan paralel harus bilangan bulat ${MIN_PARALLEL} sampai ${MAX_PARALLEL}.`,
};

// A whole number in range, or null.
export function parseParallel(text) {
  const trimmed = String(text ?? '').trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const number = Number(trimmed);
  return number >= MIN_PARALLEL && number <= MAX_PARALLEL ? number : null;
}


// The dashboard's figures in display order: [key, label, format].
export const TOTALS = [
  ['total_profiles', 'Profil', formatCount],
  ['total_profiles_shopee', 'Shopee', formatCount],
  ['total_profiles_bukalapak', 'Bukalapak', formatCount],
  ['total_profiles_tokopedia', 'Tokopedia', formatCount],
  ['total_Saldo', 'Saldo', formatRupiah],
  ['total_NotifOrderPending', 'Pesanan baru', formatCount],
  ['total_NotifChat', 'Chat baru', formatCount],
  ['total_NotifComment', 'Diskusi baru', formatCount],
];

class BotControl {
  constructor(root) {
    this.root = root;
    this.$ = (name) => root.querySelector(`[data-bot="${name}"]`);
    this.running = null; // null: not known yet
    this.pending = null; // 'start' | 'stop' while a command waits for its answer
    this.online = false; // the live channel is open: only then is the state shown the program's
    this.everOnline = false;
  }

  start(channel) {
    this.$('toggle').addEventListener('click', () => this.command(this.running ? 'stop' : 'start'));
    channel.on(LIVE.BOT_STATUS_CHANGED, (data) => {
      if (data && typeof data.is_running === 'boolean') this.show(data.is_running);
    });
    // Messages queued while this page was away are not replayed: ask again after each reconnect.
    // While the program is away the last known state may be wrong (it may have stopped with the
    // program), so none is shown, and a failure from that time says nothing once it is back.
    channel.onState((state) => {
      this.online = state.name === 'open';
      this.everOnline ||= this.online;
      if (this.online) {
        this.fail('');
        this.refresh();
      } else {
        this.running = null;
      }
      this.render();
    });
    this.render();
  }

  async refresh() {
    try {
      const answer = await getJson('/api/bot/status');
      this.show(Boolean(answer.bot_is_running));
    } catch (error) {
      this.fail(`${TEXT.commandFailed}: ${error.message}`);
    }
  }

  async command(name) {
    if (this.pending) return;
    this.pending = name;
    this.fail('');
    this.render();
    try {
      const answer = await getJson(`/api/bot/${name}`);
      this.pending = null;
      this.show(Boolean(answer.bot_is_running));
    } catch (error) {
      this.pending = null;
      this.fail(`${TEXT.commandFailed}: ${error.message}`);
      this.refresh();
    }
  }

  show(running) {
    this.running = running;
    this.render();
  }

  fail(text) {
    const box = this.$('error');
    box.textContent = text;
    box.hidden = !text;
  }

  render() {
    let state = this.running === null ? 'unknown' : this.running ? 'running' : 'stopped';
    // Before the first connection the state is simply not known yet.
    if (!this.online && this.everOnline && this.running === null) state = 'offline';
    this.root.dataset.botState = state;
    this.$('state').textContent = TEXT[state];
    const button = this.$('toggle');
    button.disabled = this.running === null || this.pending !== null;
    button.setAttribute('aria-pressed', String(Boolean(this.running)));
    if (this.pending) button.textContent = this.pending === 'start' ? TEXT.starting : TEXT.stopping;
    else button.textContent = this.running ? TEXT.stop : TEXT.start;
  }
}

// The few figures that stay in sight in the top bar, shortest labels.
export const SUMMARY = [
  ['total_profiles', 'Profil', formatCount],
  ['total_Saldo', 'Saldo', formatRupiah],
  ['total_NotifOrderPending', 'Pesanan', formatCount],
  ['total_NotifChat', 'Chat', formatCount],
  ['total_NotifComment', 'Diskusi', formatCount],
];

class Dashboard {
  // summary: the top bar's short list of the same figures (optional).
  constructor(root, summary = null) {
    this.root = root;
    this.summary = summary;
    this.$ = (name) => root.querySelector(`[data-dashboard="${name}"]`);
    this.timer = null;
  }

  start(channel) {
    const list = this.$('totals');
    for (const [key, label] of TOTALS) {
      const item = document.createElement('div');
      item.className = 'total';
      item.dataset.total = key;
      const term = document.createElement('dt');
      term.textContent = label;
      const value = document.createElement('dd');
      value.textContent = '—';
      item.append(term, value);
      list.append(item);
    }
    for (const [key, label] of this.summary ? SUMMARY : []) {
      const item = document.createElement('div');
      item.dataset.summary = key;
      const term = document.createElement('dt');
      term.textContent = label;
      const value = document.createElement('dd');
      value.textContent = '—';
      item.append(term, value);
      this.summary.append(item);
    }
    this.$('reload').addEventListener('click', () => this.load());
    // The totals read the table, which a bot pass writes once all its refreshes are done: reload
    // a moment after the last change of a burst rather than once per profile.
    for (const action of PROFILE_CHANGES) channel.on(action, () => this.soon());
    channel.onState((state) => {
      if (state.name === 'open') this.load();
    });
  }

  soon(delayMs = 1500) {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.load(), delayMs);
  }

  async load() {
    clearTimeout(this.timer);
    try {
      const report = await getJson('/api/dashboard');
      for (const [key, , format] of TOTALS) {
        this.root.querySelector(`[data-total="${key}"] dd`).textContent = format(report[key]);
      }
      for (const [key, , format] of this.summary ? SUMMARY : []) {
        this.summary.querySelector(`[data-summary="${key}"] dd`).textContent = format(report[key]);
      }
      this.$('version').textContent = report.version ? `KiosDeck ${report.version}` : '';
      this.$('error').hidden = true;
    } catch (error) {
      this.$('error').textContent = `${TEXT.dashboardFailed}: ${error.message}`;
      this.$('error').hidden = false;
    }
  }
}

class BotSettings {
  // `isRunning`: whether the bot runs now (a save of the count restarts a running bot).
  constructor(form, isRunning) {
    this.form = form;
    this.isRunning = isRunning;
    this.$ = (name) => form.querySelector(`[data-settings="${name}"]`);
    // The values as the program last gave them: a save sends only what differs, since a new
    // count restarts a running bot.
    this.stored = {};
  }

  start(channel) {
    const parallel = this.$('parallel');
    parallel.min = String(MIN_PARALLEL);
    parallel.max = String(MAX_PARALLEL);
    this.form.addEventListener('submit', (event) => {
      event.preventDefault();
      this.save();
    });
    channel.onState((state) => {
      if (state.name === 'open') this.load();
    });
  }

  say(text, kind = '') {
    const status = this.$('status');
    status.textContent = text;
    status.dataset.kind = kind;
    status.hidden = !text;
  }

  apply(settings) {
    if (Number.isInteger(settings.bot_multiple_process)) {
      this.stored.bot_multiple_process = settings.bot_multiple_process;
      this.$('parallel').value = String(settings.bot_multiple_process);
    }
    if (typeof settings.notification_enable === 'boolean') {
      this.stored.notification_enable = settings.notification_enable;
      this.$('sound').checked = settings.notification_enable;
    }
    if (typeof settings.browser_isolation === 'boolean') {
      this.stored.browser_isolation = settings.browser_isolation;
      this.$('isolation').checked = settings.browser_isolation;
    }
  }

  async load() {
    try {
      const answer = await getJson('/api/settings?keys=bot_multiple_process&keys=notification_enable&keys=browser_isolation');
      this.apply(answer.settings || {});
      if (this.$('status').dataset.kind === 'error') this.say('');
    } catch (error) {
      this.say(`${TEXT.settingsFailed}: ${error.message}`, 'error');
    }
  }

  async save() {
    const count = parseParallel(this.$('parallel').value);
    this.$('parallel').setAttribute('aria-invalid', String(count === null));
    if (count === null) {
      this.say(TEXT.badParallel, 'error');
      this.$('parallel').focus();
      return;
    }
    const body = {};
    if (count !== this.stored.bot_multiple_process) body.bot_multiple_process = count;
    const sound = this.$('sound').checked;
    if (sound !== this.stored.notification_enable) body.notification_enable = sound;
    const isolation = this.$('isolation').checked;
    if (isolation !== this.stored.browser_isolation) body.browser_isolation = isolation;
    if (Object.keys(body).length === 0) {
      this.say(TEXT.unchanged, 'ok');
      return;
    }
    this.$('save').disabled = true;
    this.say(TEXT.saving);
    try {
      const answer = await requestJson('PUT', '/api/settings', body);
      this.apply(answer.settings || {});
      const restarted = 'bot_multiple_process' in body && this.isRunning();
      if (answer.success) this.say(restarted ? TEXT.savedRestarted : TEXT.saved, 'ok');
      else this.say(answer.message || TEXT.saveFailed, 'error');
    } catch (error) {
      this.say(`${TEXT.saveFailed}: ${error.message}`, 'error');
    } finally {
      this.$('save').disabled = false;
    }
  }
}

// The bot's control sits in the top bar, the dashboard and the settings further down: `root` is
// whatever holds all three.
export function initBot(channel, root = document) {
  if (!root) return null;
  const control = new BotControl(root.querySelector('[data-bot="control"]'));
  const dashboard = new Dashboard(root.querySelector('[data-dashboard="panel"]'), root.querySelector('[data-dashboard="summary"]'));
  const settings = new BotSettings(root.querySelector('[data-settings="form"]'), () => control.running === true);
  control.start(channel);
  dashboard.start(channel);
  settings.start(channel);
  return { control, dashboard, settings };
}
