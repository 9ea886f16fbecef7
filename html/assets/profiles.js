// The profiles table (sort, filter, search) with deletion, and the glue to the profile form. The
// table follows the live channel, so a change made on another page or by the bot shows here too.
//
// The page stays open all day while the bot sends many updates a second, so each row is built
// once and then patched cell by cell; DOM work is gathered into one pass a few times a second
// (each pass costs the browser a whole frame, whatever it changes), and a live update never
// moves or hides a row under the user's pointer: when an update leaves the chosen order or filter
// out of date, the page offers to apply them again.

import { formatRupiah, numberOf } from './format.js';
import { initAlerts, risenFields } from './alerts.js';
import { initSpreadsheet } from './spreadsheet.js';
import { inNextPass } from './ui.js';
import { element } from './dom.js';
import {
  COLUMN_BY_KEY,
  COLUMNS,
  displayName,
  foldText,
  MARKETPLACES,
  matchesMarketplace,
  matchesSearch,
  matchesState,
  numberKey,
  searchText,
  STATE_FILTERS,
} from './profile_columns.js';
import { ProfileForm } from './profile_form.js';
import { initProxies } from './proxies.js';
import { profilesApi } from './profiles_api.js';
import { RowMenu } from './row_menu.js';
import { openHistory } from './history.js';
import { BrowserWindow } from './browser_window.js';
import { initAutoLogin } from './autologin.js';
import { RowFeedback } from './row_feedback.js';
import { StatusReasons } from './status_reason.js';
import { ProfilePause, toggleLabel } from './profile_pause.js';
import { LIVE } from './live_actions.js';

// How long a risen counter stays marked. A still mark rather than an animation: an animation
// keeps the browser drawing frames for as long as it runs, and with many alerts it never stops.
const HIGHLIGHT_MS = 10000;

const TEXT = {
  loading: 'Memuat profil…',
  loadFailed: 'Gagal memuat daftar profil.',
  deleteFailed: 'Gagal menghapus profil.',
  deleting: (done, total) => `Menghapus profil… ${done} dari ${total}.`,
  deleted: (count) => `${count} profil dihapus.`,
  partlyDeleted: (done, total) => `${done} dari ${total} profil sudah dihapus.`,
  open: 'Buka',
  select: (name) => `Pilih ${name}`,
  openLabel: (name) => `Buka ${name} di browser`,
  menuLabel: (name) => `Aksi lain untuk ${name}`,
  inWindow: 'Tampil di jendela browser',
  confirmOne: (row) => `Hapus profil "${displayName(row)}"? Sesi tersimpannya juga akan dihapus.`,
  confirmMany: (count) => `Hapus ${count} profil yang dipilih? Sesi tersimpannya juga akan dihapus.`,
  shown: (shown, total) => `Menampilkan ${shown} dari ${total} profil.`,
  added: 'Profil baru disimpan.',
  saved: 'Perubahan disimpan.',
  loginTurn: 'Login otomatis: sedang diproses…',
  loginDone: 'Login otomatis berhasil: masuk.',
  loginFailed: (message) => `Login otomatis gagal${message ? `: ${message}` : '.'}`,
  loginSkipped: 'Login otomatis dihentikan sebelum profil ini.',
  sortAsc: 'urut naik',
  sortDesc: 'urut turun',
};

const SORT_KEY = 'kiosdeck.profiles.sort';

// Writes one cell from its view {text, title, badge, error, code, time}; the caller has checked
// that the view changed. The text goes into the cell's inner box, whose height the style sheet
// fixes, so no update changes the height of a row.
function paintCell(td, box, view) {
  td.title = view.title || '';
  td.classList.toggle('error', Boolean(view.error));
  td.classList.toggle('flagged', Boolean(view.flag));
  if (view.error) td.dataset.error = String(view.code);
  else delete td.dataset.error;
  if (view.state) td.dataset.state = view.state;
  // The reason shows as short words after the badge (drawn by the style sheet from the
  // attribute) and as the whole sentence in the title.
  if (view.reasonShort) {
    td.dataset.reason = view.reason;
    box.dataset.reasonShort = view.reasonShort;
  } else {
    delete td.dataset.reason;
    delete box.dataset.reasonShort;
  }
  if (view.badge) {
    box.replaceChildren(element('span', { className: `badge ${view.badge}`, textContent: view.text }));
  } else if (view.error) {
    // The tooltip is for the mouse; screen readers get the reason as text.
    box.replaceChildren(element('span', { className: 'error-mark', textContent: view.text }), element('span', { className: 'sr-only', textContent: `: ${view.reason}` }));
  } else if (view.flag) {
    box.replaceChildren(element('span', { className: 'flag-mark', textContent: '!', 'aria-hidden': 'true' }), view.text, element('span', { className: 'sr-only', textContent: ` (${view.reason})` }));
  } else if (view.time) {
    box.replaceChildren(element('time', { dateTime: view.time, textContent: view.text }));
  } else {
    box.textContent = view.text;
  }
}

const viewKey = (view) => `${view.text}\u0001${view.title || ''}\u0001${view.badge || ''}\u0001${view.error ? view.code : ''}\u0001${view.reasonShort || ''}`;

export class ProfilesView {
  constructor(root, { alerts = null } = {}) {
    this.root = root;
    this.alerts = alerts;
    this.rows = new Map(); // Id (text) -> row as last received
    this.records = new Map(); // Id (text) -> {tr, check, cells, keys, search, name}
    this.dirty = new Map(); // Id (text) -> fields that rose, waiting for the next pass
    this.flushQueued = false;
    this.flushTask = () => {
      if (this.flushQueued) this.flush();
    };
    this.highlights = new Map(); // cell -> time its mark ends
    this.fadeTimer = 0;
    this.form = new ProfileForm(root, {
      rowOf: (id) => this.rows.get(id),
      onSaved: (row, created) => {
        // A new profile may take the key of one deleted before it.
        if (row && row.Id !== undefined) this.deletedAt.delete(String(row.Id));
        this.upsert(row);
        this.flush();
        if (row && row.Id !== undefined) {
          const id = String(row.Id);
          // A new row lands where the order puts it, often out of sight.
          if (created) this.feedback.reveal(id);
          this.feedback.show(id, created ? TEXT.added : TEXT.saved, 'ok');
        }
      },
      onGone: (id) => this.remove([id]),
    });
    this.feedback = new RowFeedback((id) => this.records.get(id));
    // A reason that changed repaints the row's status cell.
    this.reasons = new StatusReasons((ids) => {
      for (const id of ids) if (this.records.has(id)) this.dirty.set(id, this.dirty.get(id) || []);
      this.scheduleFlush();
    });
    this.pause = new ProfilePause(this, root);
    this.menu = null; // made by start(): it needs the page
    this.window = null; // the browser window's commands, given by initProfiles
    this.autoLogin = null; // the auto-login controls, which start a job for the selection
    this.windowId = null; // the profile the browser window shows
    this.saldoChars = 0; // the longest balance text held, for the balance column's width
    this.pendingDelete = [];
    // Keys deleted since the list was last read, with the time: a refresh that was under way when
    // its profile was deleted still sends its update afterwards, which must not bring the row back.
    this.deletedAt = new Map();
    this.sort = this.readSort();
    this.filter = { marketplace: '', state: '', terms: [] };
    this.stale = false;
    this.loading = null;
    this.duringLoad = null;
    this.$ = (name) => root.querySelector(`[data-profiles="${name}"]`);
  }

  start(channel) {
    this.buildHead();
    this.fillFilters();
    this.form.start();
    this.menu = new RowMenu([
      { action: 'check', label: 'Cek sekarang' },
      { action: 'cookies', label: 'Lihat cookie' },
      { action: 'history', label: 'Riwayat' },
      { action: 'edit', label: 'Ubah' },
      { action: 'toggle-active', label: (id) => toggleLabel(this.rows.get(id)) },
      { action: 'delete', label: 'Hapus', danger: true },
    ], (action, id) => this.runAction(action, id));
    this.$('add').addEventListener('click', () => this.form.open(null));
    this.$('select-all').addEventListener('change', (event) => this.selectAll(event.target.checked));
    this.$('delete-selected').addEventListener('click', () => this.askDelete(this.selectedIds()));
    this.$('confirm-form').addEventListener('submit', (event) => {
      event.preventDefault();
      this.deleteConfirmed();
    });
    this.$('confirm-cancel').addEventListener('click', () => this.$('confirm').close());
    this.$('body').addEventListener('change', (event) => {
      if (event.target.matches('input[data-profile-select]')) this.updateSelection();
    });
    this.$('body').addEventListener('click', (event) => {
      const button = event.target.closest('button[data-action]');
      if (!button) return;
      const id = button.closest('tr').dataset.profileId;
      if (button.dataset.action === 'menu') this.menu.toggle(button, id);
      else this.runAction(button.dataset.action, id);
    });
    this.$('body').addEventListener('keydown', (event) => {
      const button = event.target.closest('button[data-action="menu"]');
      if (button) this.menu.onButtonKey(event, button, button.closest('tr').dataset.profileId);
    });
    this.$('search').addEventListener('input', () => this.setFilter({ terms: foldText(this.$('search').value).split(/\s+/).filter(Boolean) }));
    this.$('filter-marketplace').addEventListener('change', (event) => this.setFilter({ marketplace: event.target.value }));
    this.$('filter-state').addEventListener('change', (event) => this.setFilter({ state: event.target.value }));
    this.$('reset-filters').addEventListener('click', () => this.resetFilters());
    this.$('reapply').addEventListener('click', () => this.applyView());
    // "/" jumps to the search field from anywhere but a text field, as on many list pages.
    document.addEventListener('keydown', (event) => {
      if (event.key !== '/' || event.ctrlKey || event.metaKey || event.altKey) return;
      const target = event.target;
      if (target.closest('input, textarea, select, [contenteditable="true"], dialog')) return;
      event.preventDefault();
      this.$('search').focus();
    });
    this.pause.start();
    this.reasons.start(channel);
    this.scheduleMidnight();
    // A tab in the background runs its timers rarely; show what gathered as soon as it is seen.
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible' && this.dirty.size > 0) this.flush();
    });

    if (channel) {
      channel.on(LIVE.INSERTED_PROFILE, (row) => {
        if (row && row.Id !== undefined && row.Id !== null) this.deletedAt.delete(String(row.Id));
        this.upsert(row);
      });
      channel.on(LIVE.UPDATED_PROFILE, (row) => this.upsert(row));
      channel.on(LIVE.DELETED_PROFILES, (data) => this.remove(data && data.deleted_ids));
      let wasOpen = false;
      channel.onState((state) => {
        // Changes made while the channel was down are not replayed: read the list again.
        if (state.name === 'open') {
          this.root.dataset.stale = 'false';
          this.load();
          wasOpen = true;
        } else if (wasOpen) {
          this.root.dataset.stale = 'true';
        }
      });
    }
    return this.load();
  }

  buildHead() {
    const row = this.$('head');
    const selectAll = this.$('select-all');
    const cells = [element('th', { scope: 'col', role: 'columnheader', className: 'col-select' }, [selectAll])];
    for (const column of COLUMNS) {
      const button = element('button', { type: 'button', className: 'sort', dataset: { sort: column.key } }, [
        element('span', { textContent: column.label }),
        element('span', { className: 'sort-mark', 'aria-hidden': 'true' }),
      ]);
      button.addEventListener('click', () => this.setSort(column.key));
      cells.push(element('th', { scope: 'col', role: 'columnheader', className: column.num ? 'num' : '', dataset: { column: column.field } }, [button]));
    }
    cells.push(element('th', { scope: 'col', role: 'columnheader', className: 'col-actions' }, [element('span', { className: 'sr-only', textContent: 'Aksi' })]));
    // The widths are fixed in the style sheet per column: a cell whose text changes never moves
    // the columns beside it.
    row.replaceChildren(...cells);
    this.showSort();
  }

  fillFilters() {
    this.$('filter-marketplace').replaceChildren(
      element('option', { value: '', textContent: 'Semua marketplace' }),
      ...MARKETPLACES.map((item) => element('option', { value: item.value, textContent: item.label })),
      element('option', { value: 'other', textContent: 'Lainnya' }),
    );
    this.$('filter-state').replaceChildren(...STATE_FILTERS.map((item) => element('option', { value: item.value, textContent: item.label })));
  }

  readSort() {
    try {
      const saved = JSON.parse(window.localStorage.getItem(SORT_KEY) || 'null');
      if (saved && COLUMN_BY_KEY.has(saved.key) && (saved.dir === 1 || saved.dir === -1)) return saved;
    } catch {
      // no saved order
    }
    return { key: 'Id', dir: 1 };
  }

  setSort(key) {
    this.sort = this.sort.key === key ? { key, dir: -this.sort.dir } : { key, dir: 1 };
    try {
      window.localStorage.setItem(SORT_KEY, JSON.stringify(this.sort));
    } catch {
      // the order holds for this visit only
    }
    this.showSort();
    this.applyView();
  }

  showSort() {
    for (const th of this.$('head').querySelectorAll('th[data-column]')) {
      const button = th.querySelector('button');
      const active = button.dataset.sort === this.sort.key;
      if (active) th.setAttribute('aria-sort', this.sort.dir === 1 ? 'ascending' : 'descending');
      else th.removeAttribute('aria-sort');
      th.querySelector('.sort-mark').textContent = active ? (this.sort.dir === 1 ? '▲' : '▼') : '';
      button.title = active ? `${this.sort.dir === 1 ? TEXT.sortAsc : TEXT.sortDesc}; klik untuk membalik` : 'Klik untuk mengurutkan';
    }
  }

  setFilter(change) {
    Object.assign(this.filter, change);
    this.applyView();
  }

  resetFilters() {
    this.$('search').value = '';
    this.$('filter-marketplace').value = '';
    this.$('filter-state').value = '';
    this.filter = { marketplace: '', state: '', terms: [] };
    this.applyView();
  }

  filtering() {
    return Boolean(this.filter.marketplace || this.filter.state || this.filter.terms.length);
  }

  matches(id) {
    const row = this.rows.get(id);
    const record = this.records.get(id);
    return matchesMarketplace(row, this.filter.marketplace)
      && matchesState(row, this.filter.state)
      && matchesSearch(record.search, this.filter.terms);
  }

  compareIds(a, b) {
    const column = COLUMN_BY_KEY.get(this.sort.key);
    const x = this.rows.get(a);
    const y = this.rows.get(b);
    return (column.compare(x, y) * this.sort.dir) || (numberKey(x.Id) - numberKey(y.Id));
  }

  async load() {
    // One read at a time; a reconnect during a read asks again once it is done.
    if (this.loading) {
      this.loadAgain = true;
      return this.loading;
    }
    this.setStatus(TEXT.loading);
    this.duringLoad = [];
    const asked = performance.now();
    this.loading = (async () => {
      try {
        const rows = await profilesApi.list();
        // The list tells what exists now, except for deletions made after it was asked for.
        for (const [id, at] of this.deletedAt) if (at < asked) this.deletedAt.delete(id);
        this.reconcile(Array.isArray(rows) ? rows : []);
        this.setStatus('');
        this.proxies?.markers.load();
      } catch (error) {
        this.setStatus(`${TEXT.loadFailed} (${error.message})`, true);
      } finally {
        const replay = this.duringLoad;
        this.duringLoad = null;
        this.loading = null;
        // Live messages that came while the list was on its way may be newer than it.
        for (const step of replay) step();
        if (this.loadAgain) {
          this.loadAgain = false;
          this.load();
        }
      }
    })();
    return this.loading;
  }

  // Takes a complete list: keeps the rows (and their selection) that are still there, adds and
  // drops the others, then orders and filters the table afresh.
  reconcile(rows) {
    const seen = new Set();
    // The balance column fits the list as it is now: every row is measured again below.
    this.saldoChars = 0;
    for (const row of rows) {
      if (!row || typeof row !== 'object' || row.Id === undefined || row.Id === null) continue;
      const id = String(row.Id);
      seen.add(id);
      this.rows.set(id, row);
      if (!this.records.has(id)) this.createRecord(id);
      this.dirty.set(id, this.dirty.get(id) || []);
    }
    for (const id of [...this.records.keys()]) {
      if (!seen.has(id)) this.dropRecord(id);
    }
    this.flush();
    this.applyView();
  }

  // A row from a live message or from an answer of the API. A replay after a reload is no news,
  // so it raises no alert.
  upsert(row, { alert = true } = {}) {
    // An update of a key that names no row carries null.
    if (!row || typeof row !== 'object' || row.Id === undefined || row.Id === null) return;
    if (this.duringLoad) this.duringLoad.push(() => this.upsert(row, { alert: false }));
    const id = String(row.Id);
    if (this.deletedAt.has(id)) return;
    const before = this.rows.get(id);
    this.rows.set(id, row);
    if (!before || !this.records.has(id)) {
      this.createRecord(id);
      this.dirty.set(id, []);
      this.flush();
      this.placeNew(id);
      return;
    }
    // The alert is decided now, not at the next pass: a tab in the background gets few timers.
    let risen = [];
    if (alert) {
      risen = risenFields(before, row).map((item) => item.field);
      if (risen.length > 0 && this.alerts) this.alerts.check(before, row, displayName(row));
    }
    const pending = this.dirty.get(id) || [];
    this.dirty.set(id, [...pending, ...risen]);
    this.scheduleFlush();
  }

  remove(ids) {
    if (this.duringLoad) this.duringLoad.push(() => this.remove(ids));
    const gone = [];
    const now = performance.now();
    for (const id of ids || []) {
      const key = String(id);
      this.deletedAt.set(key, now);
      if (this.rows.delete(key)) gone.push(key);
      this.dropRecord(key);
    }
    if (gone.length === 0) return;
    this.form.noteRemoved(gone);
    this.showCounts();
    this.updateSelection();
  }

  runAction(action, id) {
    if (!this.rows.has(id)) return;
    if (action === 'edit') this.form.open(id);
    else if (action === 'delete') this.askDelete([id]);
    else if (action === 'toggle-active') this.pause.toggle(id);
    else if (this.window && action === 'open') this.window.open(id);
    else if (this.window && action === 'check') this.window.check(id);
    else if (this.window && action === 'cookies') this.window.cookies(id);
    else if (action === 'history') openHistory(id, this.rows.get(id)?.Name);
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
    const check = element('input', { type: 'checkbox', dataset: { profileSelect: id } });
    const mark = element('span', { className: 'window-mark', title: TEXT.inWindow, hidden: true }, [
      element('span', { className: 'sr-only', textContent: TEXT.inWindow }),
    ]);
    const open = element('button', { type: 'button', className: 'button-plain open-button', textContent: TEXT.open, dataset: { action: 'open' } });
    const more = RowMenu.buttonFor('');
    const cells = new Map();
    const boxes = new Map();
    const tds = [element('td', { role: 'cell', className: 'col-select' }, [check])];
    for (const column of COLUMNS) {
      const box = element('div', { className: 'cell' });
      const td = element('td', { role: 'cell', className: column.num ? 'num' : '', dataset: { field: column.field, label: column.label } }, [box]);
      cells.set(column.field, td);
      boxes.set(column.field, box);
      tds.push(td);
    }
    const note = RowFeedback.noteFor();
    tds.push(element('td', { role: 'cell', className: 'actions' }, [note, mark, open, more]));
    const tr = element('tr', { role: 'row', dataset: { profileId: id } }, tds);
    const record = { tr, check, mark, open, more, note, cells, boxes, keys: new Map(), search: '', name: null, active: null };
    this.records.set(id, record);
    if (id === this.windowId) this.paintWindowMark(record, true);
    this.proxies?.markers.paint(id);
    return record;
  }

  dropRecord(id) {
    const record = this.records.get(id);
    if (!record) return;
    record.tr.remove();
    this.menu.forget(id);
    this.records.delete(id);
    this.dirty.delete(id);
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
      const row = this.rows.get(id);
      if (!record || !row) continue;
      this.paintRecord(record, row, risen);
      if (record.tr.isConnected && !this.placementHolds(id)) stale = true;
    }
    this.dirty.clear();
    if (stale) this.setStale(true);
    this.showCounts();
  }

  paintRecord(record, row, risen) {
    for (const column of COLUMNS) {
      const plain = column.view(row, column.key);
      const view = column.key === 'Loggenin' ? this.reasons.decorate(row, plain) : plain;
      const key = viewKey(view);
      const td = record.cells.get(column.field);
      if (record.keys.get(column.field) !== key) {
        record.keys.set(column.field, key);
        paintCell(td, record.boxes.get(column.field), view);
      }
    }
    for (const key of risen) {
      const td = record.cells.get(COLUMNS.find((c) => c.key === key).field);
      td.classList.add('risen');
      this.highlights.set(td, Date.now() + HIGHLIGHT_MS);
    }
    if (risen.length > 0) this.scheduleFade();
    const name = displayName(row);
    if (record.name !== name) {
      record.name = name;
      record.check.setAttribute('aria-label', TEXT.select(name));
      record.open.setAttribute('aria-label', TEXT.openLabel(name));
      record.more.setAttribute('aria-label', TEXT.menuLabel(name));
    }
    const active = numberOf(row.IsActive) === 1;
    if (record.active !== active) {
      record.active = active;
      record.tr.classList.toggle('inactive', !active);
    }
    record.search = searchText(row);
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
    this.updateSelection();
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
    this.updateSelection();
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
    const filtering = this.filtering();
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

  selectedIds() {
    const ids = [];
    for (const [id, record] of this.records) if (record.check.checked && !record.tr.hidden) ids.push(id);
    return ids;
  }

  visibleRecords() {
    return [...this.records.values()].filter((record) => !record.tr.hidden);
  }

  selectAll(checked) {
    for (const record of this.visibleRecords()) record.check.checked = checked;
    this.updateSelection();
  }

  updateSelection() {
    const count = this.selectedIds().length;
    const visible = this.visibleRecords().length;
    this.$('delete-selected').disabled = count === 0;
    this.$('delete-selected').textContent = count > 0 ? `Hapus yang dipilih (${count})` : 'Hapus yang dipilih';
    const all = this.$('select-all');
    all.checked = count > 0 && count === visible;
    all.indeterminate = count > 0 && count < visible;
    if (this.autoLogin) this.autoLogin.selectionChanged(count);
    this.pause.selectionChanged(count);
    this.proxies?.bulk.selectionChanged(count);
  }

  askDelete(ids) {
    const rows = ids.map((id) => this.rows.get(id)).filter(Boolean);
    if (rows.length === 0) return;
    this.pendingDelete = rows.map((row) => String(row.Id));
    this.$('confirm-text').textContent = rows.length === 1 ? TEXT.confirmOne(rows[0]) : TEXT.confirmMany(rows.length);
    this.$('confirm').showModal();
    // The safe choice first: Enter right away must not delete.
    this.$('confirm-cancel').focus();
  }

  async deleteConfirmed() {
    const ids = this.pendingDelete;
    this.pendingDelete = [];
    this.$('confirm').close();
    if (ids.length === 0) return;
    let done = 0;
    try {
      await profilesApi.removeMany(ids, (deleted) => {
        this.remove(deleted);
        done += deleted.length;
        if (done < ids.length) this.setStatus(TEXT.deleting(done, ids.length));
      });
      this.setStatus(TEXT.deleted(done));
    } catch (error) {
      const partly = done > 0 ? ` ${TEXT.partlyDeleted(done, ids.length)}` : '';
      this.setStatus(`${TEXT.deleteFailed} (${error.message})${partly}`, true);
    }
  }

  // How many profiles an automatic log-in of 'all' or 'unlogin' would take, as the page holds them.
  countFor(which) {
    if (which === 'all') return this.rows.size;
    if (which === 'unlogin') return [...this.rows.values()].filter((row) => numberOf(row.Loggenin) === 0).length;
    return 0;
  }

  // One profile's turn in an automatic log-in, and how it went, on its row.
  showLoginResult(data) {
    if (data.Id === undefined || data.Id === null) return;
    const id = String(data.Id);
    if (data.state === 'running') this.feedback.show(id, TEXT.loginTurn, 'busy');
    else if (data.state === 'succeeded') this.feedback.show(id, TEXT.loginDone, 'ok');
    else if (data.state === 'failed') this.feedback.show(id, TEXT.loginFailed(String(data.message ?? '')), 'error');
    else if (data.state === 'skipped') this.feedback.show(id, TEXT.loginSkipped, 'muted');
  }

  setStatus(text, isError = false) {
    const status = this.$('status');
    status.textContent = text;
    status.hidden = !text;
    status.classList.toggle('error', isError);
  }
}

// Hooks the profile panel of the page (the element holding the data-profiles parts), its alerts,
// its spreadsheet controls and the browser window's commands to the API and the live channel.
// `afterImport` runs once the list was read again after a spreadsheet import.
export function initProfiles(channel, { afterImport = () => {} } = {}, root = document.getElementById('profiles-panel')) {
  if (!root) return null;
  const alerts = initAlerts();
  const view = new ProfilesView(root, { alerts });
  const notify = (text, tone) => alerts?.addMessage(text, tone);
  view.autoLogin = initAutoLogin(channel, {
    selection: () => view.selectedIds(),
    notify,
    countOf: (which) => view.countFor(which),
    onRow: (data) => view.showLoginResult(data),
  });
  view.window = new BrowserWindow(view, {
    notify,
    onRow: (id, text, tone) => {
      view.feedback.show(String(id), text, tone);
      // "Check now" answers with the row alone: its reason is read afterwards.
      if (tone !== 'busy') view.reasons.readSoon();
    },
    say: (text, tone) => view.setStatus(text, tone === 'error'),
    onStatus: (data) => view.autoLogin?.programState(data),
  });
  if (view.autoLogin) view.autoLogin.readStatus = () => view.window.read();
  initSpreadsheet({
    onImported: async () => {
      await view.load();
      afterImport();
    },
  });
  view.proxies = initProxies(root, view, channel);
  view.start(channel);
  view.window.start(channel);
  return view;
}
