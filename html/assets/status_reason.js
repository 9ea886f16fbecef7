// Why a profile reads as it does after its last check: never logged in here, a session that
// expired or was refused, a session removed because it belonged to another account (shown
// masked), a marketplace out of reach or an answer that could not be read. The program keeps the
// reasons; the page reads them on load, after every live update of a row (debounced) and after
// its own "check now", and shows them on the row's status.
import { getJson } from './api.js';
import { LIVE } from './live_actions.js';

// Gathers the updates of a bot pass into one read.
const READ_DELAY_MS = 1000;

// Short words under the status badge; the whole sentence comes from the program as its title.
const SHORT = {
  never_opened: () => 'belum pernah login di sini',
  refused: () => 'sesi kedaluwarsa/ditolak',
  foreign_account: (account) => `sesi akun lain${account ? ` (${account})` : ''} dihapus`,
  unreachable: () => 'marketplace tak terjangkau',
  unreadable: () => 'jawaban tak terbaca',
  unknown_type: () => 'marketplace tak dikenal',
  check_failed: () => 'cek gagal',
};

// The row states each reason can explain: a reason that disagrees with the row's code belongs to
// an older check (or the row was changed by hand) and is not shown.
const EXPLAINS = {
  never_opened: ['out', 'never'],
  refused: ['out', 'never'],
  foreign_account: ['out', 'never'],
  unknown_type: ['out', 'never'],
  check_failed: ['out', 'never'],
  unreachable: ['offline'],
  unreadable: ['unreadable'],
};

export class StatusReasons {
  // onChange(ids): the rows whose reason changed.
  constructor(onChange) {
    this.onChange = onChange;
    this.reasons = new Map(); // Id (text) -> {reason, text, account}
    this.timer = 0;
    this.reading = false;
    this.again = false;
    this.open = null; // whether the live channel is open; null without one
  }

  start(channel) {
    if (!channel) return this.read();
    channel.on(LIVE.UPDATED_PROFILE, () => this.readSoon());
    // Read at once whenever the channel (re)opens; while it is down the program is away, and a
    // read would only fail.
    channel.onState((state) => {
      this.open = state.name === 'open';
      if (this.open) this.read();
    });
    return undefined;
  }

  readSoon() {
    if (this.timer) return;
    this.timer = setTimeout(() => {
      this.timer = 0;
      if (this.open !== false) this.read();
    }, READ_DELAY_MS);
  }

  async read() {
    if (this.reading) {
      this.again = true;
      return;
    }
    this.reading = true;
    try {
      const answer = await getJson('/api/system/profile_status_reasons');
      if (answer && answer.success === true && Array.isArray(answer.data)) this.take(answer.data);
    } catch {
      // The rows keep their last known reasons; the next update reads again.
    } finally {
      this.reading = false;
      if (this.again) {
        this.again = false;
        if (this.open !== false) this.read();
      }
    }
  }

  take(list) {
    const next = new Map();
    for (const entry of list) {
      if (entry && typeof entry === 'object' && entry.Id !== undefined && entry.Id !== null) next.set(String(entry.Id), entry);
    }
    const changed = [];
    for (const id of new Set([...this.reasons.keys(), ...next.keys()])) {
      const a = this.reasons.get(id);
      const b = next.get(id);
      if (!a || !b || a.reason !== b.reason || a.text !== b.text) changed.push(id);
    }
    this.reasons = next;
    if (changed.length > 0) this.onChange(changed);
  }

  // The status cell's view with the reason, when the row is not logged in and a reason explains it.
  decorate(row, view) {
    const entry = this.reasons.get(String(row.Id));
    if (!entry || !SHORT[entry.reason] || !EXPLAINS[entry.reason].includes(view.state)) return view;
    return { ...view, title: entry.text, reason: entry.reason, reasonShort: SHORT[entry.reason](entry.account) };
  }
}
