// Automatic log-in from the page: start a job for the selected profiles, for all, or for those
// not logged in, and follow it in the process monitor. The monitor shows every record of the job
// as it comes (AUTO_LOGINS_LOG), with its local time and its kind in colour; the steps where the
// seller must act in the browser window (a one-time code, a verification link) stand out with
// how long the program waits; and a progress line says which profile of how many is under way.
// The last records are kept in the tab's session storage, so a reload of the page keeps them.
import { requestJson } from './api.js';
import { element } from './dom.js';
import { refusalOf } from './profiles_api.js';
import { LIVE } from './live_actions.js';

const STORE_KEY = 'kiosdeck.autologin.records';
const KEEP = 300;
// Jobs of more profiles than this ask first: each profile can hold the window for minutes.
export const CONFIRM_ABOVE = 3;

const TEXT = {
  selected: (count) => (count > 0 ? `Yang dipilih (${count})` : 'Yang dipilih'),
  starting: 'Memulai login otomatis…',
  started: 'Login otomatis dimulai. Ikuti prosesnya di monitor.',
  failed: (reason) => `Login otomatis tidak dimulai: ${reason}`,
  progress: (n, m, name) => `Login otomatis berjalan: profil ${n} dari ${m}${name ? ` — ${name}` : ''}`,
  preparing: 'Login otomatis disiapkan…',
  finished: (m) => `Login otomatis selesai: ${m} profil diproses.`,
  stoppedAt: (c) => `Login otomatis dihentikan: ${c.total - c.skipped} dari ${c.total} profil diproses.`,
  counts: (c) => `${c.succeeded} berhasil, ${c.failed} gagal${c.skipped > 0 ? `, ${c.skipped} dilewati karena dihentikan` : ''}.`,
  summary: (c) => `Login otomatis ${c.stopped ? 'dihentikan' : 'selesai'}: ${c.succeeded} berhasil, ${c.failed} gagal${c.skipped > 0 ? `, ${c.skipped} dilewati` : ''}.`,
  confirm: (n) => `Login otomatis untuk ${n} profil memakai jendela browser kira-kira ${Math.max(1, Math.round(n * 15 / 60))} menit atau lebih. Selama itu cookie tidak disimpan. Lanjutkan?`,
  stopping: 'Menghentikan login otomatis setelah profil yang sedang diproses…',
  stopFailed: (reason) => `Gagal menghentikan login otomatis: ${reason}`,
  idle: 'Tidak ada login otomatis yang berjalan.',
  act: 'Tindakan diperlukan di jendela browser',
  waitLeft: (s) => `KiosDeck menunggu ${s} detik lagi sebelum melanjutkan.`,
  waitOver: 'Waktu tunggu habis; KiosDeck melanjutkan.',
  empty: 'Belum ada catatan proses.',
};

export const RECORD_TYPES = {
  INFO: { label: 'INFO', tone: 'info' },
  WARNING: { label: 'PERINGATAN', tone: 'warning' },
  FAILED: { label: 'GAGAL', tone: 'failed' },
  SUCCESS: { label: 'BERHASIL', tone: 'success' },
  RESULT_SUCCESS: { label: 'BERHASIL', tone: 'success' },
  RESULT_FAILED: { label: 'GAGAL', tone: 'failed' },
};

const pad = (n) => String(n).padStart(2, '0');

// The record's time ("2021-09-14T01:30:05.004211Z", UTC) as the seller's clock reads it.
export function localTime(stamp) {
  const match = /^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(\.\d+)?Z$/.exec(String(stamp ?? ''));
  if (!match) return { text: '--:--:--', iso: '' };
  const date = new Date(`${match[1]}${match[2] ? match[2].slice(0, 4) : ''}Z`);
  if (Number.isNaN(date.getTime())) return { text: '--:--:--', iso: '' };
  return { text: `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`, iso: date.toISOString(), date };
}

export function recordView(record) {
  const kind = RECORD_TYPES[record && record.type] || { label: String(record && record.type), tone: 'info' };
  const message = String(record && record.message !== undefined && record.message !== null ? record.message : '');
  const time = localTime(record && record.timestamp);
  return { time: time.text, iso: time.iso, label: kind.label, tone: kind.tone, message, asks: asksToAct(record) };
}

// A warning that asks the seller to do something in the window: the heading of such a block
// ("Membutuhkan OTP", "Membutuhkan verifikasi akun"), its instructions ("- Harap …") and its wait.
export function asksToAct(record) {
  if (!record || record.type !== 'WARNING') return false;
  const text = String(record.message ?? '');
  return /^Membutuhkan\b/.test(text) || /^- (Harap|Silahkan|Kemudian)\b/.test(text) || /^Menunggu \d+ detik/.test(text);
}

// What the records so far say about the job: its progress and whether the seller must act now.
export function jobState(records) {
  const state = { running: false, total: 0, done: 0, name: '', action: null };
  for (const record of records) {
    const text = String(record.message ?? '');
    const opening = /^Persiapan Auto Login: (?:(\d+) Profile|.*\((\d+) Profile\))$/.exec(text);
    if (record.type === 'INFO' && opening) {
      Object.assign(state, { running: true, total: Number(opening[1] || opening[2]), done: 0, name: '', action: null });
      continue;
    }
    const profile = /^Autologin Profile: \(#[^)]*\) (.*)$/.exec(text);
    if (record.type === 'INFO' && profile) {
      state.done += 1;
      state.name = profile[1];
      state.action = null;
      continue;
    }
    if (record.type === 'INFO' && text === '>> Auto Login Selesai.') {
      state.running = false;
      state.action = null;
      continue;
    }
    if (record.type === 'WARNING' && /^Membutuhkan\b/.test(text)) {
      state.action = { title: text, steps: [], waitSeconds: 0, since: null };
      continue;
    }
    if (state.action && record.type === 'WARNING' && /^- /.test(text)) {
      state.action.steps.push(text.slice(2));
      continue;
    }
    const wait = /^Menunggu (\d+) detik/.exec(text);
    if (state.action && record.type === 'WARNING' && wait) {
      state.action.waitSeconds = Number(wait[1]);
      state.action.since = localTime(record.timestamp).date || null;
      continue;
    }
    // The flow goes on, or the profile's attempt ended: nothing to do any more.
    if (text === 'Melanjutkan ke proses selanjutnya' || record.type === 'RESULT_SUCCESS' || record.type === 'RESULT_FAILED') state.action = null;
  }
  return state;
}

function readKept(storage) {
  try {
    const kept = JSON.parse(storage.getItem(STORE_KEY) || '[]');
    return Array.isArray(kept) ? kept.filter((r) => r && typeof r === 'object') : [];
  } catch {
    return [];
  }
}

export class AutoLogin {
  // root: the monitor panel (data-monitor parts); controls: the group of start buttons
  // (data-autologin parts); selection(): the keys of the selected profiles; notify(text, tone).
  // countOf(which): how many profiles a start would take; onRow({Id, state, message}): one
  // profile's turn and result; confirmBox: the dialog asking before a long job.
  constructor(root, controls, { selection, notify, countOf = () => 0, onRow = () => {}, confirmBox = document.querySelector('[data-autologin="confirm"]'), storage = window.sessionStorage }) {
    this.root = root;
    this.controls = controls;
    this.selection = selection;
    this.notify = notify;
    this.countOf = countOf;
    this.onRow = onRow;
    this.confirmBox = confirmBox;
    this.counts = null; // {total, succeeded, failed, skipped, stopped} of the last job that ended
    this.storage = storage;
    this.records = readKept(storage);
    this.timer = 0;
    this.saveQueued = false;
    this.count = 0;
    this.requesting = false; // this tab's start request is on its way
    this.jobRunning = false; // the program runs a job (from its window status), started from any tab
    this.readStatus = () => {}; // asks the program for its window status again
    this.$ = (name) => root.querySelector(`[data-monitor="${name}"]`);
    this.button = (name) => controls.querySelector(`[data-autologin="${name}"]`);
  }

  start(channel) {
    this.button('selected').addEventListener('click', () => this.run(this.selection()));
    this.button('all').addEventListener('click', () => this.run('all'));
    this.button('unlogin').addEventListener('click', () => this.run('unlogin'));
    this.$('clear').addEventListener('click', () => {
      this.records = [];
      this.$('log').replaceChildren();
      this.save();
      this.showState();
    });
    channel.on(LIVE.AUTO_LOGINS_LOG, (record) => {
      if (record && typeof record === 'object') this.add(record);
    });
    channel.on(LIVE.AUTO_LOGIN_PROFILE, (data) => {
      if (data && typeof data === 'object') this.onRow(data);
    });
    channel.on(LIVE.AUTO_LOGIN_FINISHED, (data) => {
      if (!data || typeof data !== 'object') return;
      this.counts = data;
      // The line that said the job started is old news now.
      this.say(TEXT.summary(data), data.failed > 0 || data.stopped ? 'error' : 'ok');
      this.jobRunning = false;
      this.showBusy();
      this.showState();
      this.readStatus();
    });
    this.button('stop').addEventListener('click', () => this.stop());
    for (const record of this.records) this.$('log').prepend(this.line(record));
    this.showState();
    this.selectionChanged(0);
  }

  selectionChanged(count) {
    this.count = count;
    this.button('selected').textContent = TEXT.selected(count);
    this.showBusy();
  }

  // The program's word on whether a job runs ({auto_login_running} of the window status): the
  // buttons stay off while one runs, whichever tab started it, also after a reload.
  programState(data) {
    const running = Boolean(data && data.auto_login_running === true);
    if (running === this.jobRunning) return;
    this.jobRunning = running;
    this.showBusy();
  }

  // which: an array of keys, 'all' or 'unlogin'.
  async run(which) {
    const path = Array.isArray(which) ? which.join(',') : which;
    if (!path || this.requesting || this.jobRunning) return;
    const count = Array.isArray(which) ? which.length : this.countOf(which);
    if (count > CONFIRM_ABOVE && !(await this.confirm(count))) return;
    if (this.requesting || this.jobRunning) return;
    this.requesting = true;
    this.showBusy();
    this.counts = null;
    this.say(TEXT.starting);
    try {
      const answer = await requestJson('GET', `/api/auto_login/${path}`);
      if (!answer || answer.success !== true) throw new Error(refusalOf(answer, 'ditolak'));
      // The job runs from now on; the program's status confirms it, and says when it ends.
      this.jobRunning = true;
      this.say(TEXT.started, 'ok');
    } catch (error) {
      this.say('');
      this.notify(TEXT.failed(error.message), 'error');
    } finally {
      this.requesting = false;
      this.showBusy();
      this.readStatus();
    }
  }

  // Resolves to whether the seller chose to start.
  confirm(count) {
    const box = this.confirmBox;
    if (!box) return Promise.resolve(true);
    box.querySelector('[data-autologin="confirm-text"]').textContent = TEXT.confirm(count);
    return new Promise((resolve) => {
      const form = box.querySelector('[data-autologin="confirm-form"]');
      const cancel = box.querySelector('[data-autologin="confirm-cancel"]');
      const done = (answer) => {
        form.removeEventListener('submit', onSubmit);
        cancel.removeEventListener('click', onCancel);
        box.removeEventListener('close', onClose);
        if (box.open) box.close();
        resolve(answer);
      };
      const onSubmit = (event) => {
        event.preventDefault();
        done(true);
      };
      const onCancel = () => done(false);
      const onClose = () => done(false);
      form.addEventListener('submit', onSubmit);
      cancel.addEventListener('click', onCancel);
      box.addEventListener('close', onClose);
      box.showModal();
      box.querySelector('[data-autologin="confirm-start"]').focus();
    });
  }

  async stop() {
    const button = this.button('stop');
    button.disabled = true;
    try {
      const answer = await requestJson('POST', '/api/auto_login/stop');
      if (!answer || answer.success !== true) throw new Error(refusalOf(answer, 'ditolak'));
      this.say(TEXT.stopping);
    } catch (error) {
      button.disabled = false;
      this.notify(TEXT.stopFailed(error.message), 'error');
      this.readStatus();
    }
  }

  showBusy() {
    const stop = this.button('stop');
    if (stop) {
      if (stop.hidden === this.jobRunning) stop.disabled = false;
      stop.hidden = !this.jobRunning;
    }
    const busy = this.requesting || this.jobRunning;
    for (const name of ['all', 'unlogin']) this.button(name).disabled = busy;
    this.button('selected').disabled = busy || this.count === 0;
    this.controls.setAttribute('aria-busy', String(busy));
    this.controls.dataset.running = String(this.jobRunning);
  }

  say(text, tone = '') {
    const status = this.controls.querySelector('[data-autologin="status"]');
    status.textContent = text;
    status.hidden = !text;
    status.dataset.tone = tone;
  }

  add(record) {
    this.records.push(record);
    if (this.records.length > KEEP) this.records.splice(0, this.records.length - KEEP);
    const log = this.$('log');
    log.prepend(this.line(record));
    while (log.children.length > KEEP) log.lastElementChild.remove();
    this.save();
    this.showState();
  }

  line(record) {
    const view = recordView(record);
    return element('li', { className: `record ${view.tone}${view.asks ? ' asks' : ''}`, dataset: { type: String(record.type) } }, [
      element('time', { dateTime: view.iso, textContent: view.time }),
      element('span', { className: `record-type ${view.tone}`, textContent: view.label }),
      element('span', { className: 'record-text', textContent: view.message }),
    ]);
  }

  save() {
    if (this.saveQueued) return;
    this.saveQueued = true;
    setTimeout(() => {
      this.saveQueued = false;
      try {
        this.storage.setItem(STORE_KEY, JSON.stringify(this.records));
      } catch {
        // a full storage keeps the monitor for this visit only
      }
    }, 250);
  }

  showState() {
    const state = jobState(this.records);
    const progress = this.$('progress');
    if (state.running) progress.textContent = state.done === 0 ? TEXT.preparing : TEXT.progress(state.done, state.total, state.name);
    else if (state.total > 0 && this.records.length > 0 && this.counts && this.counts.stopped) progress.textContent = `${TEXT.stoppedAt(this.counts)} ${TEXT.counts(this.counts)}`;
    else if (state.total > 0 && this.records.length > 0) progress.textContent = `${TEXT.finished(state.total)}${this.counts ? ` ${TEXT.counts(this.counts)}` : ''}`;
    else progress.textContent = TEXT.idle;
    progress.dataset.running = String(state.running);
    this.$('empty').hidden = this.records.length > 0;
    this.showAction(state.action);
  }

  // The step the seller must take, with the time left before the program goes on.
  showAction(action) {
    clearTimeout(this.timer);
    const box = this.$('action');
    if (!action) {
      box.hidden = true;
      box.replaceChildren();
      return;
    }
    box.hidden = false;
    const left = action.waitSeconds && action.since
      ? Math.max(0, Math.ceil(action.waitSeconds - (Date.now() - action.since.getTime()) / 1000))
      : null;
    const wait = action.waitSeconds
      ? (left > 0 ? TEXT.waitLeft(Math.min(left, action.waitSeconds)) : TEXT.waitOver)
      : '';
    box.replaceChildren(
      element('strong', { textContent: `${TEXT.act}: ${action.title}` }),
      element('ul', {}, action.steps.map((step) => element('li', { textContent: step }))),
      element('p', { className: 'action-wait', textContent: wait, dataset: { seconds: String(action.waitSeconds) } }),
    );
    if (left > 0) this.timer = setTimeout(() => this.showAction(action), 1000);
  }
}

export function initAutoLogin(channel, options, root = document.getElementById('monitor-panel'), controls = document.querySelector('[data-autologin="group"]')) {
  if (!root || !controls) return null;
  const autoLogin = new AutoLogin(root, controls, options);
  autoLogin.start(channel);
  return autoLogin;
}
