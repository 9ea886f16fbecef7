// The profiles the page holds, kept in step with the program: the list as read from the API,
// patched by the live channel and by the answers of the page's own requests. The store knows no
// DOM; the table, the browser window's marker and the other parts follow it through its events:
//   'loading'                   a read of the list began
//   'loaded' / 'load-failed'    it ended (the error as argument)
//   'reset' (ids)               the whole list was read: these keys, in the list's order
//   'added' (id, row)           a row the store did not hold
//   'updated' (id, row, before, {alert})  a newer reading of a row it held; `alert` is false for
//                               a replay that is no news
//   'removed' (ids)             rows that went
//   'outdated' (stale)          whether the list may be old (the live channel dropped)
//   'window' (id)               the profile the browser window shows (null: none)
import { Emitter } from './emitter.js';
import { LIVE } from './live_actions.js';
import { numberOf } from './format.js';
import { profilesApi } from './profiles_api.js';

const hasKey = (row) => row && typeof row === 'object' && row.Id !== undefined && row.Id !== null;

export class ProfileStore extends Emitter {
  constructor() {
    super();
    this.rows = new Map(); // Id (text) -> row as last received
    // Keys deleted since the list was last read, with the time: a refresh that was under way when
    // its profile was deleted still sends its update afterwards, which must not bring the row back.
    this.deletedAt = new Map();
    this.windowId = null;
    this.loading = null;
    this.loadAgain = false;
    this.duringLoad = null;
  }

  get(id) {
    return this.rows.get(String(id));
  }

  has(id) {
    return this.rows.has(String(id));
  }

  // Follows the live channel; changes made while it was down are not replayed, so the list is
  // read again each time it opens.
  start(channel) {
    if (channel) {
      channel.on(LIVE.INSERTED_PROFILE, (row) => this.insert(row));
      channel.on(LIVE.UPDATED_PROFILE, (row) => this.upsert(row));
      channel.on(LIVE.DELETED_PROFILES, (data) => this.remove(data && data.deleted_ids));
      let wasOpen = false;
      channel.onState((state) => {
        if (state.name === 'open') {
          this.emit('outdated', false);
          this.load();
          wasOpen = true;
        } else if (wasOpen) {
          this.emit('outdated', true);
        }
      });
    }
    return this.load();
  }

  async load() {
    // One read at a time; a reconnect during a read asks again once it is done.
    if (this.loading) {
      this.loadAgain = true;
      return this.loading;
    }
    this.emit('loading');
    this.duringLoad = [];
    const asked = performance.now();
    this.loading = (async () => {
      try {
        const rows = await profilesApi.list();
        // The list tells what exists now, except for deletions made after it was asked for.
        for (const [id, at] of this.deletedAt) if (at < asked) this.deletedAt.delete(id);
        this.reset(Array.isArray(rows) ? rows : []);
        this.emit('loaded');
      } catch (error) {
        this.emit('load-failed', error);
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

  reset(list) {
    this.rows = new Map();
    for (const row of list) if (hasKey(row)) this.rows.set(String(row.Id), row);
    this.emit('reset', [...this.rows.keys()]);
  }

  // A row that exists now, whatever was deleted under its key before: a new profile may take the
  // key of one deleted earlier.
  insert(row) {
    if (hasKey(row)) this.deletedAt.delete(String(row.Id));
    this.upsert(row);
  }

  // A row from a live message or from an answer of the API. An update of a key that names no
  // row carries null.
  upsert(row, { alert = true } = {}) {
    if (!hasKey(row)) return;
    if (this.duringLoad) this.duringLoad.push(() => this.upsert(row, { alert: false }));
    const id = String(row.Id);
    if (this.deletedAt.has(id)) return;
    const before = this.rows.get(id);
    this.rows.set(id, row);
    if (before) this.emit('updated', id, row, before, { alert });
    else this.emit('added', id, row);
  }

  remove(ids) {
    if (this.duringLoad) this.duringLoad.push(() => this.remove(ids));
    const gone = [];
    const now = performance.now();
    for (const id of ids || []) {
      const key = String(id);
      this.deletedAt.set(key, now);
      if (this.rows.delete(key)) gone.push(key);
    }
    if (gone.length > 0) this.emit('removed', gone);
  }

  // The profile the browser window shows, as its status last said (null: none).
  showInWindow(id) {
    this.windowId = id === null ? null : String(id);
    this.emit('window', this.windowId);
  }

  // How many profiles an automatic log-in of 'all' or 'unlogin' would take, as the page holds them.
  countFor(which) {
    if (which === 'all') return this.rows.size;
    if (which === 'unlogin') return [...this.rows.values()].filter((row) => numberOf(row.Loggenin) === 0).length;
    return 0;
  }
}
