// The profiles table as the store holds it: one row per profile, built once and then patched cell
// by cell, placed where the chosen order and filter put it, with the counts, the status line and
// the marks (risen counters, the row the browser window shows).
//
// The page stays open all day while the bot sends many updates a second, so DOM work is gathered
// into one pass a few times a second (each pass costs the browser a whole frame, whatever it
// changes), and a live update never moves or hides a row under the user's pointer: when an update
// leaves the chosen order or filter out of date, the page offers to apply them again.
//
// Events: 'record' (id) a row's elements were made; 'dropped' (id) they went; 'placed' the rows
// shown may have changed (a row came, went, or the order and filter were applied).
import { formatRupiah } from './format.js';
import { risenFields } from './alerts.js';
import { inNextPass } from './ui.js';
import { Emitter } from './emitter.js';
import { COLUMNS } from './profile_columns.js';
import { paintRow, rowParts } from './profile_row.js';
import { RowFeedback } from './row_feedback.js';

// How long a risen counter stays marked. A still mark rather than an animation: an animation
// keeps the browser drawing frames for as long as it runs, and with many alerts it never stops.
const HIGHLIGHT_MS = 10000;

const TEXT = {
  loading: 'Memuat profil…',
  loadFailed: 'Gagal memuat daftar profil.',
  shown: (shown, total) => `Menampilkan ${shown} dari ${total} profil.`,
};

export class ProfilesTable extends Emitter {
  // root: the panel holding the data-profiles parts; store: the ProfileStore; order: the
  // ProfileOrder; reasons: the StatusReasons that decorate the status cell (or null).
  constructor(root, store, { order, reasons = null }) {
    super();
    this.root = root;
    this.store = store;
    this.order = order;
    this.reasons = reasons;
    this.records = new Map(); // Id (text) -> {tr, check, cells, keys, search, name}
    this.dirty = new Map(); // Id (text) -> fields that rose, waiting for the next pass
    this.flushQueued = false;
    this.flushTask = () => {
      if (this.flushQueued) this.flush();
    };
    this.highlights = new Map(); // cell -> time its mark ends
    this.fadeTimer = 0;
    this.saldoChars = 0; // the longest balance text held, for the balance column's width
    this.stale = false;
    this.windowId = null; // the profile whose row carries the browser window's mark
    this.feedback = new RowFeedback((id) => this.records.get(id));
    this.$ = (name) => root.querySelector(`[data-profiles="${name}"]`);
  }

  start() {
    const { store } = this;
    store.on('loading', () => this.say(TEXT.loading));
    store.on('loaded', () => this.say(''));
    store.on('load-failed', (error) => this.say(`${TEXT.loadFailed} (${error.message})`, true));
    store.on('reset', (ids) => this.reconcile(ids));
    store.on('added', (id) => this.add(id));
    store.on('updated', (id, row, before, { alert }) => this.update(id, row, before, alert));
    store.on('removed', (ids) => this.remove(ids));
    store.on('outdated', (stale) => { this.root.dataset.stale = String(stale); });
    store.on('window', (id) => this.markWindow(id));
    this.scheduleMidnight();
    // A tab in the background runs its timers rarely; show what gathered as soon as it is seen.
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible' && this.dirty.size > 0) this.flush();
    });
  }

  recordOf(id) {
    return this.records.get(String(id));
  }

  // The rows whose reading changed for a reason of their own (the status reasons).
  repaint(ids) {
    for (const id of ids) if (this.records.has(id)) this.dirty.set(id, this.dirty.get(id) || []);
    this.scheduleFlush();
  }

  // Takes a complete list: keeps the rows (and their selection) that are still there, adds and
  // drops the others, then orders and filters the table afresh.
  reconcile(ids) {
    const seen = new Set(ids);
    // The balance column fits the list as it is now: every row is measured again below.
    this.saldoChars = 0;
    for (const id of ids) {
      if (!this.records.has(id)) this.createRecord(id);
      this.dirty.set(id, this.dirty.get(id) || []);
    }
    for (const id of [...this.records.keys()]) {
      if (!seen.has(id)) this.dropRecord(id);
    }
    this.flush();
    this.applyView();
  }

  add(id) {
    if (!this.records.has(id)) this.createRecord(id);
    this.dirty.set(id, []);
    this.flush();
    this.placeNew(id);
  }

  update(id, row, before, alert) {
    if (!this.records.has(id)) {
      this.add(id);
      return;
    }
    // The marks are decided now, not at the next pass: a tab in the background gets few timers.
    const risen = alert ? risenFields(before, row).map((item) => item.field) : [];
    const pending = this.dirty.get(id) || [];
    this.dirty.set(id, [...pending, ...risen]);
    this.scheduleFlush();
  }

  remove(ids) {
    for (const id of ids) this.dropRecord(id);
    this.showCounts();
    this.emit('placed');
  }

  // Marks the row of the profile the browser window shows (null: none).
  markWindow(id) {
    const before = this.windowId === null ? null : this.records.get(this.windowId);
    this.windowId = id;
    if (before) this.paintWindowMark(before, false);
    const now = id === null ? null : this.records.get(id);
    if (now) this.paintWindowMark(now, true);
  }

  paintWindowMark(record, shown) {
    record.tr.classList.toggle('in-window', shown);
    record.mark.hidden = !shown;
    if (shown) record.open.setAttribute('aria-current', 'true');
    else record.open.removeAttribute('aria-current');
  }

  createRecord(id) {
    const record = rowParts(id);
    this.records.set(id, record);
    if (id === this.store.windowId) this.paintWindowMark(record, true);
    this.emit('record', id);
    return record;
  }

  dropRecord(id) {
    const record = this.records.get(id);
    if (!record) return;
    record.tr.remove();
    this.records.delete(id);
    this.dirty.delete(id);
    this.emit('dropped', id);
  }

  scheduleFlush() {
    if (this.flushQueued) return;
    this.flushQueued = true;
    inNextPass(this.flushTask);
  }

  // Writes the rows changed since the last pass into their cells, touching only cells whose
  // reading changed.
  flush() {
    this.flushQueued = false;
    let stale = false;
    for (const [id, risen] of this.dirty) {
      const record = this.records.get(id);
      const row = this.store.get(id);
      if (!record || !row) continue;
      this.paintRecord(record, row, risen);
      if (record.tr.isConnected && !this.placementHolds(id)) stale = true;
    }
    this.dirty.clear();
    if (stale) this.setStale(true);
    this.showCounts();
  }

  paintRecord(record, row, risen) {
    paintRow(record, row, this.reasons);
    for (const key of risen) {
      const td = record.cells.get(COLUMNS.find((c) => c.key === key).field);
      td.classList.add('risen');
      this.highlights.set(td, Date.now() + HIGHLIGHT_MS);
    }
    if (risen.length > 0) this.scheduleFade();
    this.fitSaldo(row);
  }

  // The balance column is as wide as the longest balance held, never narrower than its usual
  // width: a seller reads the whole amount at a glance, and it only grows when a longer balance
  // comes (columns that move at every update would be hard to read).
  fitSaldo(row) {
    const chars = formatRupiah(row.Saldo).length;
    if (chars <= this.saldoChars) return;
    this.saldoChars = chars;
    this.$('table').style.setProperty('--saldo-chars', String(chars));
  }

  scheduleFade() {
    if (this.fadeTimer || this.highlights.size === 0) return;
    const next = Math.min(...this.highlights.values());
    this.fadeTimer = setTimeout(() => {
      this.fadeTimer = 0;
      const now = Date.now();
      for (const [td, until] of this.highlights) {
        if (until > now) continue;
        td.classList.remove('risen');
        this.highlights.delete(td);
      }
      this.scheduleFade();
    }, Math.max(0, next - Date.now()) + 50);
  }

  matches(id) {
    return this.order.matches(this.store.get(id), this.records.get(id).search);
  }

  compareIds(a, b) {
    return this.order.compare(this.store.get(a), this.store.get(b));
  }

  // Whether a row that changed still stands where the chosen order and filter would put it.
  placementHolds(id) {
    const record = this.records.get(id);
    if (this.matches(id) === record.tr.hidden) return false;
    if (record.tr.hidden) return true;
    const neighbour = (start, step) => {
      let node = start;
      while (node && node.hidden) node = node[step];
      return node;
    };
    const before = neighbour(record.tr.previousElementSibling, 'previousElementSibling');
    const after = neighbour(record.tr.nextElementSibling, 'nextElementSibling');
    if (before && this.compareIds(before.dataset.profileId, id) > 0) return false;
    if (after && this.compareIds(id, after.dataset.profileId) > 0) return false;
    return true;
  }

  // A row the page did not hold: put it where the order wants it (it has no place yet to keep).
  placeNew(id) {
    const record = this.records.get(id);
    const body = this.$('body');
    record.tr.hidden = !this.matches(id);
    let next = null;
    for (const other of body.children) {
      if (this.compareIds(id, other.dataset.profileId) < 0) {
        next = other;
        break;
      }
    }
    body.insertBefore(record.tr, next);
    this.showCounts();
    this.emit('placed');
  }

  // Orders and filters every row afresh.
  applyView() {
    this.flush();
    const body = this.$('body');
    const ids = [...this.records.keys()].sort((a, b) => this.compareIds(a, b));
    for (const id of ids) {
      const record = this.records.get(id);
      const show = this.matches(id);
      if (record.tr.hidden === show) record.tr.hidden = !show;
      // A row that leaves the view leaves the selection too: nothing hidden is deleted by mistake.
      if (!show) record.check.checked = false;
    }
    const current = body.children;
    let inOrder = current.length === ids.length;
    for (let i = 0; inOrder && i < ids.length; i += 1) inOrder = current[i] === this.records.get(ids[i]).tr;
    if (!inOrder) {
      const fragment = document.createDocumentFragment();
      for (const id of ids) fragment.append(this.records.get(id).tr);
      body.append(fragment);
    }
    this.setStale(false);
    this.showCounts();
    this.emit('placed');
  }

  setStale(stale) {
    this.stale = stale;
    this.$('reapply-box').hidden = !stale;
  }

  showCounts() {
    const total = this.records.size;
    let shown = 0;
    for (const record of this.records.values()) if (!record.tr.hidden) shown += 1;
    this.$('count').textContent = String(total);
    this.$('empty').hidden = total > 0;
    this.$('table').hidden = total === 0;
    const filtering = this.order.filtering();
    this.$('shown').textContent = filtering && total > 0 ? TEXT.shown(shown, total) : '';
    this.$('no-match').hidden = !(total > 0 && shown === 0);
    this.$('reset-filters').hidden = !filtering;
  }

  // A reading of "today" turns wrong at midnight: read every time again then.
  scheduleMidnight() {
    const now = new Date();
    const next = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 0, 0, 5);
    setTimeout(() => {
      for (const [id, record] of this.records) {
        record.keys.delete('lastcheck');
        this.dirty.set(id, this.dirty.get(id) || []);
      }
      this.scheduleFlush();
      this.scheduleMidnight();
    }, next - now);
  }

  // The rows on show, in no particular order.
  visibleRecords() {
    return [...this.records.values()].filter((record) => !record.tr.hidden);
  }

  // The panel's status line.
  say(text, isError = false) {
    const status = this.$('status');
    status.textContent = text;
    status.hidden = !text;
    status.classList.toggle('error', isError);
  }
}
