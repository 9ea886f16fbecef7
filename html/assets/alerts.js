// Alerts: when a live update shows a profile's orders, chats or discussions risen above what the
// page held, the page says so in a notice, in its alert history, in the tab title while the tab
// is not looked at, and (when the user allowed it) on the desktop. The rule and the wording are
// those of the program's own alert sound, so the page names what the sound was for.

import { numberOf } from './format.js';
import { inNextPass, timeNow } from './ui.js';
import { helpParts } from './error_help.js';

// `label`: the program's own word for the alert; `count`: the figure's name beside its number.
export const ALERT_FIELDS = [
  { field: 'NotifOrderPending', label: 'Pesanan Baru', count: 'Pesanan baru' },
  { field: 'NotifChat', label: 'Chat Baru', count: 'Chat baru' },
  { field: 'NotifComment', label: 'Diskusi Baru', count: 'Diskusi baru' },
];

// The fields whose value rose from `before` to `after`, compared as numbers as the program does,
// so a failure code (-1, -2) going back to 0 counts as risen, like the sound it made.
export function risenFields(before, after) {
  if (!before || !after) return [];
  return ALERT_FIELDS.filter(({ field }) => {
    const old = numberOf(before[field]);
    const now = numberOf(after[field]);
    return old !== null && now !== null && now > old;
  });
}

export function alertText(name, labels) {
  return `Notifikasi Profile ${name}: ${labels.join(', ')}`;
}

// The numbers behind an alert: "Pesanan baru: 3 (+2)". A rise from a failure code has no
// meaningful difference, so only the number shows.
export function countsText(before, after, risen) {
  return risen.map(({ field, count }) => {
    const old = numberOf(before[field]);
    const now = numberOf(after[field]);
    return old !== null && old >= 0 ? `${count}: ${now} (+${now - old})` : `${count}: ${now}`;
  }).join(', ');
}

const NOTICE_LIMIT = 4; // notices kept in the strip; older ones stay in the history only
// Notices go by themselves after a while, unless the seller points at or focuses the strip.
// Failures of a command stay longer: they say what to do next.
export const FADE_MS = { alert: 8000, message: 20000 };
const FADE_OUT_MS = 400; // the fading itself, as the styles draw it
const HISTORY_LIMIT = 100;
const PREFERENCE_KEY = 'kiosdeck.desktopNotifications';

const TEXT = {
  ask: 'Aktifkan notifikasi desktop',
  on: 'Matikan notifikasi desktop',
  off: 'Aktifkan notifikasi desktop',
  denied: 'Notifikasi desktop diblokir oleh browser. Izinkan dari pengaturan situs browser.',
  unsupported: 'Browser ini tidak mendukung notifikasi desktop.',
  stateOn: 'Notifikasi desktop aktif.',
  stateOff: 'Notifikasi desktop tidak aktif.',
  close: 'Tutup',
  closeNotice: (text) => `Tutup: ${text}`,
  empty: 'Belum ada notifikasi.',
};

function timeText(date) {
  return timeNow(date).replace(/\./g, ':');
}

export class AlertCenter {
  // root: the element holding the data-alerts parts (history panel); notices: the notice stack.
  constructor(root, notices, { storage = window.localStorage, doc = document } = {}) {
    this.root = root;
    this.notices = notices;
    this.storage = storage;
    this.doc = doc;
    this.unseen = 0;
    this.baseTitle = doc.title;
    this.queue = [];
    this.showQueued = this.showQueued.bind(this);
    this.overflow = 0; // alerts of a burst that got no notice of their own
    this.held = new Set(); // why the notices must not fade now: 'pointer', 'focus', 'hidden'
    this.wanted = this.readWanted();
    // Reading the browser's permission is slow enough to matter at a hundred alerts a second;
    // it is read again whenever it can have changed.
    this.permission = this.readPermission();
    this.$ = (name) => root.querySelector(`[data-alerts="${name}"]`);
  }

  start() {
    this.$('desktop').addEventListener('click', () => this.toggleDesktop());
    this.$('clear').addEventListener('click', () => this.clearHistory());
    this.notices.addEventListener('click', (event) => {
      const button = event.target.closest('button[data-notice-close]');
      if (!button) return;
      this.closeNotice(button.closest('.notice-card'));
    });
    this.notices.querySelector('[data-alerts="close-all"]')?.addEventListener('click', () => this.closeAllNotices());
    this.notices.addEventListener('kiosdeck-notice-stale', (event) => this.closeNotice(event.target.closest('.notice-card')));
    this.notices.addEventListener('pointerenter', () => this.hold('pointer', true));
    this.notices.addEventListener('pointerleave', () => this.hold('pointer', false));
    this.notices.addEventListener('focusin', () => this.hold('focus', true));
    this.notices.addEventListener('focusout', (event) => {
      if (this.notices.contains(event.relatedTarget)) return;
      this.hold('focus', false);
      // Focus may have scrolled the folded strip; it opens at its newest notice again.
      this.list().scrollTop = 0;
    });
    // A tab in the background keeps its notices until the seller comes back to see them.
    const sight = () => this.hold('hidden', this.doc.visibilityState !== 'visible');
    this.doc.addEventListener('visibilitychange', sight);
    sight();
    const seen = () => {
      if (this.doc.visibilityState === 'visible' && this.doc.hasFocus()) this.markSeen();
    };
    this.doc.addEventListener('visibilitychange', seen);
    // The switch is shared by the pages of this browser.
    window.addEventListener('storage', (event) => {
      if (event.key !== PREFERENCE_KEY) return;
      this.wanted = this.readWanted();
      this.showDesktopState();
    });
    window.addEventListener('focus', seen);
    this.showDesktopState();
    this.showHistoryEmpty();
    // The permission can change in the browser's site settings while the page is open.
    navigator.permissions?.query({ name: 'notifications' })
      .then((status) => status.addEventListener('change', () => this.showDesktopState()))
      .catch(() => {});
  }

  // Called for every live update of a row the page already held.
  check(before, after, name) {
    const risen = risenFields(before, after);
    if (risen.length === 0) return null;
    const text = alertText(name, risen.map((item) => item.label));
    this.announce(text, after, risen, countsText(before, after, risen));
    return text;
  }

  announce(text, row, risen, counts = '') {
    // Shown with the table's next changes: the bot can raise many counters within a second.
    this.queue.push({ text, counts, row: { Id: row.Id }, time: new Date() });
    inNextPass(this.showQueued);
    this.notifyDesktop(text, row);
    if (!(this.doc.visibilityState === 'visible' && this.doc.hasFocus())) {
      this.unseen += 1;
      this.doc.title = `(${this.unseen}) ${this.baseTitle}`;
    }
    this.root.dispatchEvent(new CustomEvent('kiosdeck-alert', { detail: { text, row, fields: risen.map((r) => r.field) } }));
  }

  showQueued() {
    const queue = this.queue;
    this.queue = [];
    for (const [index, item] of queue.entries()) {
      // Only the newest few can stay on screen; the history gets every one.
      if (index >= queue.length - NOTICE_LIMIT) this.addNotice(item.text, item.row, item.time, item.counts);
      else this.overflow += 1;
      this.addHistory(item.text, item.row, item.time, item.counts);
    }
    this.showSummary();
  }

  markSeen() {
    if (this.unseen === 0) return;
    this.unseen = 0;
    this.doc.title = this.baseTitle;
  }

  addNotice(text, row, time, counts = '') {
    const card = this.pushCard(text, time, { counts, fadeMs: FADE_MS.alert });
    card.dataset.profileId = String(row.Id);
  }

  // A notice that is no alert of a profile: a command that failed, told where the user looks,
  // with what to do next where the page knows it. It goes into no history.
  addMessage(text, tone = 'error') {
    const card = this.pushCard(text, new Date(), { fadeMs: FADE_MS.message, help: tone === 'error' ? helpParts(text) : null });
    card.classList.add(tone);
    card.dataset.tone = tone;
    return card;
  }

  list() {
    return this.notices.querySelector('[data-alerts="notice-list"]');
  }

  // Fading waits while the seller reads: the strip pointed at or focused, or the tab not seen.
  hold(reason, on) {
    if (on) this.held.add(reason);
    else this.held.delete(reason);
    for (const card of this.list().children) {
      if (this.held.size > 0) this.pauseFade(card);
      else this.scheduleFade(card);
    }
  }

  scheduleFade(card) {
    if (card.fadeTimer || card.dataset.fading === 'true') return;
    card.fadeTimer = setTimeout(() => {
      card.fadeTimer = 0;
      if (this.held.size > 0) return;
      card.dataset.fading = 'true';
      setTimeout(() => {
        if (card.isConnected && card.dataset.fading === 'true') this.dropCard(card);
      }, FADE_OUT_MS);
    }, Number(card.dataset.fadeMs));
  }

  pauseFade(card) {
    clearTimeout(card.fadeTimer);
    card.fadeTimer = 0;
    delete card.dataset.fading;
  }

  dropCard(card) {
    this.pauseFade(card);
    card.remove();
    if (this.list().children.length === 0) this.overflow = 0;
    this.showCloseAll();
  }

  pushCard(text, time, { counts = '', help = null, fadeMs = FADE_MS.alert } = {}) {
    const list = this.list();
    const card = document.createElement('li');
    card.className = 'notice-card';
    const body = document.createElement('p');
    body.className = 'notice-line';
    const stamp = document.createElement('time');
    stamp.textContent = timeText(time);
    const message = document.createElement('span');
    message.className = 'notice-text';
    message.textContent = text;
    body.append(stamp, ' ', message);
    if (counts) body.append(' ', Object.assign(document.createElement('span'), { className: 'notice-counts', textContent: counts }));
    if (help) body.append(' ', help.text);
    const close = document.createElement('button');
    close.type = 'button';
    close.className = 'button-plain notice-close';
    close.dataset.noticeClose = '';
    close.setAttribute('aria-label', TEXT.closeNotice(text));
    close.textContent = '×';
    // The link stays in sight when the line is cut: it is the next step.
    card.append(body, ...(help && help.link ? [help.link] : []), close);
    card.dataset.fadeMs = String(fadeMs);
    list.prepend(card);
    list.scrollTop = 0;
    while (list.children.length > NOTICE_LIMIT) {
      this.pauseFade(list.lastElementChild);
      list.lastElementChild.remove();
      this.overflow += 1;
    }
    if (this.held.size === 0) this.scheduleFade(card);
    this.showCloseAll();
    return card;
  }

  showCloseAll() {
    const list = this.list();
    const button = this.notices.querySelector('[data-alerts="close-all"]');
    if (button) button.hidden = list.children.length < 2;
    this.showSummary();
  }

  // The strip shows the newest notice; the rest are counted on one line beside it (and shown
  // when the strip is pointed at or focused).
  showSummary() {
    const summary = this.notices.querySelector('[data-alerts="summary"]');
    if (!summary) return;
    const more = Math.max(0, this.list().children.length - 1) + this.overflow;
    // On a phone only the number shows; the words stay for screen readers.
    summary.replaceChildren(...(more > 0 ? [`+${more}`, Object.assign(document.createElement('span'), { className: 'summary-words', textContent: ' notifikasi lain' })] : []));
    summary.hidden = more === 0;
    this.notices.dataset.count = String(this.list().children.length);
  }

  closeNotice(card) {
    if (!card) return;
    const list = card.parentElement;
    const next = card.nextElementSibling || card.previousElementSibling;
    const hadFocus = card.contains(document.activeElement);
    this.dropCard(card);
    // Keep keyboard users in the stack rather than dropping focus to the page's top.
    if (hadFocus && list.children.length > 0) next?.querySelector('button')?.focus();
  }

  closeAllNotices() {
    for (const card of [...this.list().children]) this.pauseFade(card);
    this.list().replaceChildren();
    this.overflow = 0;
    this.showCloseAll();
  }

  addHistory(text, row, time, counts = '') {
    const list = this.$('history');
    const item = document.createElement('li');
    item.dataset.profileId = String(row.Id);
    const stamp = document.createElement('time');
    stamp.dateTime = time.toISOString();
    stamp.textContent = timeText(time);
    const message = document.createElement('span');
    message.textContent = text;
    item.append(stamp, message);
    if (counts) item.append(Object.assign(document.createElement('small'), { className: 'history-counts', textContent: counts }));
    list.prepend(item);
    while (list.children.length > HISTORY_LIMIT) list.lastElementChild.remove();
    this.showHistoryEmpty();
  }

  clearHistory() {
    this.$('history').replaceChildren();
    this.showHistoryEmpty();
  }

  showHistoryEmpty() {
    this.$('history-empty').hidden = this.$('history').children.length > 0;
  }

  // Desktop notifications: the browser's permission and the user's own switch both must say yes.
  desktopSupported() {
    return typeof window.Notification === 'function';
  }

  readWanted() {
    try {
      return this.storage.getItem(PREFERENCE_KEY) !== 'off';
    } catch {
      return true; // a page without storage keeps the choice for this visit only
    }
  }

  desktopWanted() {
    return this.wanted;
  }

  setDesktopWanted(wanted) {
    this.wanted = wanted;
    try {
      this.storage.setItem(PREFERENCE_KEY, wanted ? 'on' : 'off');
    } catch {
      // kept in this.wanted for this visit
    }
  }

  readPermission() {
    return this.desktopSupported() ? Notification.permission : 'unsupported';
  }

  desktopActive() {
    return this.permission === 'granted' && this.desktopWanted();
  }

  // The button does what it says: off when on, otherwise on, asking the browser first if needed.
  async toggleDesktop() {
    if (!this.desktopSupported()) return this.showDesktopState();
    this.permission = this.readPermission();
    if (this.desktopActive()) {
      this.setDesktopWanted(false);
    } else {
      let permission = Notification.permission;
      if (permission === 'default') permission = await Notification.requestPermission();
      if (permission === 'granted') this.setDesktopWanted(true);
    }
    return this.showDesktopState();
  }

  showDesktopState() {
    this.permission = this.readPermission();
    const button = this.$('desktop');
    const state = this.$('desktop-state');
    if (!this.desktopSupported()) {
      button.hidden = true;
      state.textContent = TEXT.unsupported;
      return;
    }
    const permission = Notification.permission;
    button.hidden = permission === 'denied';
    const active = this.desktopActive();
    button.textContent = permission === 'granted' && active ? TEXT.on : permission === 'granted' ? TEXT.off : TEXT.ask;
    button.setAttribute('aria-pressed', String(active));
    state.textContent = permission === 'denied' ? TEXT.denied : active ? TEXT.stateOn : TEXT.stateOff;
    this.root.dataset.desktop = active ? 'on' : 'off';
  }

  notifyDesktop(text, row) {
    if (!this.desktopActive()) return;
    try {
      const store = row.StoreName && !/^-\d+$/.test(String(row.StoreName)) ? String(row.StoreName) : '';
      const notification = new Notification(text, {
        body: [store, 'KiosDeck'].filter(Boolean).join(' — '),
        // One notification per profile at a time: a newer one replaces the older.
        tag: `kiosdeck-profile-${row.Id}`,
        lang: 'id',
      });
      notification.addEventListener('click', () => {
        window.focus();
        notification.close();
      });
    } catch {
      // Some browsers allow notifications only from a service worker; the in-page notice stays.
    }
  }
}

export function initAlerts(root = document.getElementById('alerts-panel'), notices = document.getElementById('alert-notices')) {
  if (!root || !notices) return null;
  const center = new AlertCenter(root, notices);
  center.start();
  return center;
}
