// Switching profiles on and off for the bot: one row from its menu, or every selected row at
// once. A profile that is off ("Nonaktif") is skipped by the bot's checks until it is on again.
import { profilesApi } from './profiles_api.js';
import { numberOf } from './format.js';

const TEXT = {
  pause: 'Nonaktifkan',
  resume: 'Aktifkan',
  paused: 'Dinonaktifkan: bot melewati profil ini.',
  resumed: 'Diaktifkan: bot mengecek profil ini lagi.',
  failed: (reason) => `Gagal mengubah status aktif: ${reason}`,
  gone: 'profil sudah dihapus',
  pauseSelected: (n) => (n > 0 ? `Nonaktifkan yang dipilih (${n})` : 'Nonaktifkan yang dipilih'),
  resumeSelected: (n) => (n > 0 ? `Aktifkan yang dipilih (${n})` : 'Aktifkan yang dipilih'),
  many: (n, active) => `${n} profil ${active ? 'diaktifkan' : 'dinonaktifkan'}.`,
};

export const isActive = (row) => numberOf(row && row.IsActive) === 1;

// The row menu's label for a row: what choosing it will do.
export const toggleLabel = (row) => (isActive(row) ? TEXT.pause : TEXT.resume);

export class ProfilePause {
  // root: the profiles panel; store: the ProfileStore; feedback: the rows' RowFeedback;
  // selection(): the selected keys; say(text, isError): the panel's status line.
  constructor(root, store, { feedback, selection, say }) {
    this.store = store;
    this.feedback = feedback;
    this.selection = selection;
    this.say = say;
    this.$ = (name) => root.querySelector(`[data-profiles="${name}"]`);
  }

  start() {
    this.$('pause-selected')?.addEventListener('click', () => this.setMany(this.selection(), false));
    this.$('resume-selected')?.addEventListener('click', () => this.setMany(this.selection(), true));
  }

  selectionChanged(count) {
    for (const [name, label] of [['pause-selected', TEXT.pauseSelected], ['resume-selected', TEXT.resumeSelected]]) {
      const button = this.$(name);
      if (!button) continue;
      button.disabled = count === 0;
      button.textContent = label(count);
    }
  }

  toggle(id) {
    const row = this.store.get(id);
    if (row) this.set(id, !isActive(row));
  }

  // Gives whether the change was stored.
  async set(id, active) {
    try {
      const row = await profilesApi.update(id, { IsActive: active ? 1 : 0 });
      if (!row || typeof row !== 'object') throw new Error(TEXT.gone);
      this.store.upsert(row);
      this.feedback.show(id, active ? TEXT.resumed : TEXT.paused, 'ok');
      return true;
    } catch (error) {
      this.feedback.show(id, TEXT.failed(error.message), 'error');
      return false;
    }
  }

  async setMany(ids, active) {
    let done = 0;
    for (const id of ids) done += (await this.set(id, active)) ? 1 : 0;
    this.say(TEXT.many(done, active));
  }
}
