// The main browser window as the page shows it: which profile the window shows (marked in the
// table and named above it), opening a profile there, checking a profile at once, and the
// cookies of a profile's saved session. Switching sends no live message, so the page reads the
// window's state when it loads, after each reconnect and each switch, when the tab is looked at
// again, while an auto-login job works, and every few seconds while the tab is in sight, so a
// switch made on another page shows here too. The same status says whether an auto-login job runs
// (onStatus); while one runs it is read every second, so its end shows at once in every tab.
import { windowApi, refusalOf } from './profiles_api.js';
import { displayName } from './profile_columns.js';
import { element } from './dom.js';
import { LIVE } from './live_actions.js';

const POLL_MS = 5000;
const JOB_POLL_MS = 1000;

const TEXT = {
  none: 'Jendela browser belum menampilkan profil.',
  showing: (name) => `Jendela browser menampilkan: ${name}`,
  captureOff: ' (penyimpanan cookie sedang berhenti)',
  opening: (name) => `Membuka ${name} di browser…`,
  opened: (name) => `${name} dibuka di jendela browser.`,
  openFailed: (name, reason) => `Gagal membuka ${name} di browser: ${reason}`,
  checking: (name) => `Mengecek ${name}…`,
  checked: (name, message) => `${name} dicek${message ? `: ${message}` : '.'}`,
  checkFailed: (name, reason) => `Gagal mengecek ${name}: ${reason}`,
  cookiesFailed: (name, reason) => `Gagal membaca cookie ${name}: ${reason}`,
  unknownError: 'jawaban tidak dikenal',
  rowOpening: 'Membuka di browser…',
  rowOpened: 'Dibuka di jendela browser.',
  rowChecking: 'Mengecek…',
  rowChecked: (row) => (row && Number(row.Loggenin) === 1 ? 'Dicek: masuk.' : 'Dicek: belum masuk.'),
  rowFailed: (reason) => `Gagal: ${reason}`,
};

// An expiry of a cookie record is seconds since 1970; none means the cookie ends with the session.
const DATE_FORMAT = new Intl.DateTimeFormat('id-ID', { dateStyle: 'medium', timeStyle: 'short' });
export function expiryText(expiry) {
  const seconds = Number(expiry);
  if (expiry === undefined || expiry === null || expiry === '' || !Number.isFinite(seconds)) return 'Sesi';
  return DATE_FORMAT.format(new Date(seconds * 1000));
}

export class BrowserWindow {
  // store: the ProfileStore (the rows, and the profile the window shows, which the table marks);
  // notify(text, tone): a notice;
  // say(text, tone): the table's status line; root: the element with the data-window parts.
  // onStatus(data): each window status the program gave (data of main_process_status).
  // onRow(id, text, tone): the same progress and result on the profile's own row.
  constructor(store, { notify, say, onStatus = () => {}, onRow = () => {}, root = document }) {
    this.store = store;
    this.notify = notify;
    this.say = say;
    this.onRow = onRow;
    this.onStatus = onStatus;
    this.jobRunning = false;
    this.activeId = null;
    this.capture = true;
    this.reading = null;
    this.timer = 0;
    this.$ = (name) => root.querySelector(`[data-window="${name}"]`);
    this.cookieDialog = new CookieDialog(root.querySelector('[data-cookies="dialog"]'));
  }

  start(channel) {
    this.cookieDialog.start();
    const again = () => {
      if (document.visibilityState === 'visible') this.read();
    };
    window.addEventListener('focus', again);
    document.addEventListener('visibilitychange', again);
    if (channel) {
      channel.onState((state) => {
        if (state.name === 'open') this.read();
      });
      // An auto-login job moves the window from profile to profile.
      let soon = 0;
      channel.on(LIVE.AUTO_LOGINS_LOG, () => {
        clearTimeout(soon);
        soon = setTimeout(() => this.read(), 300);
      });
    }
    this.poll();
  }

  poll() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      if (document.visibilityState === 'visible') this.read().finally(() => this.poll());
      else this.poll();
    }, this.jobRunning ? JOB_POLL_MS : POLL_MS);
  }

  // One read at a time; asking during a read gives that read's answer.
  read() {
    if (this.reading) return this.reading;
    this.reading = (async () => {
      try {
        const answer = await windowApi.status();
        const data = answer && typeof answer === 'object' ? answer.data : null;
        if (!data || typeof data !== 'object') return;
        const row = data.active_profile;
        this.capture = data.capture_cookies !== false;
        const running = data.auto_login_running === true;
        if (running !== this.jobRunning) {
          this.jobRunning = running;
          this.poll();
        }
        this.onStatus(data);
        this.show(row && typeof row === 'object' && row.Id !== undefined ? String(row.Id) : null, row);
      } catch {
        // The marker keeps its last known state; the next read tries again.
      } finally {
        this.reading = null;
      }
    })();
    return this.reading;
  }

  show(id, row = null) {
    this.activeId = id;
    this.store.showInWindow(id);
    const line = this.$('status');
    if (!line) return;
    const name = id === null ? null : displayName(this.store.get(id) || row || { Id: id });
    line.textContent = name === null ? TEXT.none : TEXT.showing(name) + (this.capture ? '' : TEXT.captureOff);
    line.dataset.active = String(id !== null);
  }

  nameOf(id) {
    return displayName(this.store.get(id) || { Id: id });
  }

  async open(id) {
    const name = this.nameOf(id);
    this.say(TEXT.opening(name));
    this.onRow(id, TEXT.rowOpening, 'busy');
    try {
      const answer = await windowApi.open(id);
      if (!answer || answer.success !== true) throw new Error(refusalOf(answer, TEXT.unknownError));
      const shown = answer.data && answer.data.current_profile_id !== undefined ? String(answer.data.current_profile_id) : String(id);
      this.show(shown);
      this.say(TEXT.opened(name), 'ok');
      this.onRow(id, TEXT.rowOpened, 'ok');
    } catch (error) {
      this.say('');
      this.notify(TEXT.openFailed(name, error.message), 'error');
      this.onRow(id, TEXT.rowFailed(error.message), 'error');
      // A failed switch leaves the window without a profile.
      this.read();
    }
  }

  async check(id) {
    const name = this.nameOf(id);
    this.say(TEXT.checking(name));
    this.onRow(id, TEXT.rowChecking, 'busy');
    try {
      const answer = await windowApi.check(id);
      if (!answer || typeof answer !== 'object') throw new Error(TEXT.unknownError);
      // The refreshed row comes in the answer only: no live message follows this command.
      if (answer.data && typeof answer.data === 'object') this.store.upsert(answer.data);
      if (answer.success === true) {
        this.say(TEXT.checked(name, answer.message), 'ok');
        this.onRow(id, TEXT.rowChecked(answer.data), 'ok');
      } else {
        const reason = refusalOf(answer, TEXT.unknownError);
        this.say(TEXT.checkFailed(name, reason), 'error');
        this.onRow(id, TEXT.rowFailed(reason), 'error');
      }
    } catch (error) {
      this.say(TEXT.checkFailed(name, error.message), 'error');
      this.onRow(id, TEXT.rowFailed(error.message), 'error');
    }
  }

  async cookies(id) {
    const name = this.nameOf(id);
    try {
      const answer = await windowApi.cookies(id);
      if (!answer || answer.success !== true || !Array.isArray(answer.data)) throw new Error(refusalOf(answer, TEXT.unknownError));
      this.cookieDialog.show(name, answer.data);
    } catch (error) {
      this.notify(TEXT.cookiesFailed(name, error.message), 'error');
    }
  }
}

// The cookies of one session file. Values stay out of the page until the user asks for one, and
// only in the cell asked for; nothing of a cookie is written to the console.
class CookieDialog {
  constructor(dialog) {
    this.dialog = dialog;
    this.$ = (name) => dialog.querySelector(`[data-cookies="${name}"]`);
  }

  start() {
    this.$('close').addEventListener('click', () => this.dialog.close());
    // Nothing of the session stays on the page once the dialog is closed.
    this.dialog.addEventListener('close', () => this.$('body').replaceChildren());
  }

  show(name, cookies) {
    this.$('title').textContent = `Cookie ${name}`;
    this.$('count').textContent = cookies.length === 0 ? 'Sesi tersimpan tidak berisi cookie.' : `${cookies.length} cookie tersimpan.`;
    const yes = (value) => (value === true ? 'Ya' : 'Tidak');
    const rows = cookies.filter((c) => c && typeof c === 'object').map((cookie) => {
      const reveal = element('button', { type: 'button', className: 'button-plain button-small', textContent: 'Tampilkan', 'aria-label': `Tampilkan nilai ${cookie.name}` });
      const valueCell = element('td', { className: 'cookie-value' }, [reveal]);
      reveal.addEventListener('click', () => {
        const code = element('code', { textContent: String(cookie.value ?? '') });
        valueCell.replaceChildren(code);
      }, { once: true });
      return element('tr', {}, [
        element('td', { textContent: String(cookie.name ?? '') }),
        element('td', { textContent: String(cookie.domain ?? '') }),
        element('td', { textContent: String(cookie.path ?? '') }),
        element('td', { textContent: expiryText(cookie.expiry) }),
        element('td', { textContent: yes(cookie.secure) }),
        element('td', { textContent: yes(cookie.httpOnly) }),
        valueCell,
      ]);
    });
    this.$('body').replaceChildren(...rows);
    this.$('table').hidden = rows.length === 0;
    if (!this.dialog.open) this.dialog.showModal();
    this.$('close').focus();
  }
}
