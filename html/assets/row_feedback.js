// Progress and results shown on the profile's own row, where the seller clicked or is looking:
// "check now", opening in the browser window, an automatic log-in's turn and its outcome. A row
// holds one line; a newer line replaces the older one, and a result fades after a while so the
// row's figures are readable again. A progress line stays until its result comes.
import { element } from './dom.js';

const RESULT_MS = 12000;
const HIGHLIGHT_MS = 4000;

export class RowFeedback {
  // recordOf(id): the row's record ({tr, note}) or undefined.
  constructor(recordOf) {
    this.recordOf = recordOf;
    this.timers = new Map(); // id -> the fading timer of its result line
  }

  // The line element a new row carries (in its actions cell).
  static noteFor() {
    return element('output', { className: 'row-note', hidden: true, dataset: { rowNote: '' } });
  }

  // tone: 'busy' (progress, stays), 'ok', 'error', 'muted' (results, fade).
  show(id, text, tone = 'busy') {
    const key = String(id);
    const record = this.recordOf(key);
    if (!record || !record.note) return;
    clearTimeout(this.timers.get(key));
    this.timers.delete(key);
    const { note } = record;
    note.textContent = text;
    note.title = text;
    note.dataset.tone = tone;
    note.hidden = !text;
    if (text && tone !== 'busy') {
      this.timers.set(key, setTimeout(() => {
        this.timers.delete(key);
        if (note.textContent === text) this.clear(key);
      }, RESULT_MS));
    }
  }

  clear(id) {
    const record = this.recordOf(String(id));
    if (!record || !record.note) return;
    record.note.hidden = true;
    record.note.textContent = '';
  }

  // Brings a row into view (a new profile lands where the order puts it, often out of sight) and
  // marks it for a moment.
  reveal(id) {
    const record = this.recordOf(String(id));
    if (!record || !record.tr.isConnected || record.tr.hidden) return;
    record.tr.scrollIntoView({ block: 'center' });
    record.tr.classList.add('just-added');
    setTimeout(() => record.tr.classList.remove('just-added'), HIGHLIGHT_MS);
  }
}

const LOGIN_TEXT = {
  running: () => 'Login otomatis: sedang diproses…',
  succeeded: () => 'Login otomatis berhasil: masuk.',
  failed: (message) => `Login otomatis gagal${message ? `: ${message}` : '.'}`,
  skipped: () => 'Login otomatis dihentikan sebelum profil ini.',
};
const LOGIN_TONE = { running: 'busy', succeeded: 'ok', failed: 'error', skipped: 'muted' };

// One profile's turn in an automatic log-in ({Id, state, message}), and how it went, on its row.
export function showLoginTurn(feedback, data) {
  if (data.Id === undefined || data.Id === null || !Object.hasOwn(LOGIN_TEXT, data.state)) return;
  feedback.show(String(data.Id), LOGIN_TEXT[data.state](String(data.message ?? '')), LOGIN_TONE[data.state]);
}
