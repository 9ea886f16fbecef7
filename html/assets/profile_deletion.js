// Deleting profiles from the page: one row from its menu or every selected row, after the seller
// confirms, in batches whose progress shows on the panel's status line.
import { displayName } from './profile_columns.js';
import { profilesApi } from './profiles_api.js';

const TEXT = {
  deleteFailed: 'Gagal menghapus profil.',
  deleting: (done, total) => `Menghapus profil… ${done} dari ${total}.`,
  deleted: (count) => `${count} profil dihapus.`,
  partlyDeleted: (done, total) => `${done} dari ${total} profil sudah dihapus.`,
  confirmOne: (row) => `Hapus profil "${displayName(row)}"? Sesi tersimpannya juga akan dihapus.`,
  confirmMany: (count) => `Hapus ${count} profil yang dipilih? Sesi tersimpannya juga akan dihapus.`,
};

export class ProfileDeletion {
  // root: the panel holding the confirm dialog's data-profiles parts; store: the ProfileStore;
  // say(text, isError): the panel's status line.
  constructor(root, store, say) {
    this.store = store;
    this.say = say;
    this.pending = [];
    this.$ = (name) => root.querySelector(`[data-profiles="${name}"]`);
  }

  start() {
    this.$('confirm-form').addEventListener('submit', (event) => {
      event.preventDefault();
      this.confirmed();
    });
    this.$('confirm-cancel').addEventListener('click', () => this.$('confirm').close());
  }

  ask(ids) {
    const rows = ids.map((id) => this.store.get(id)).filter(Boolean);
    if (rows.length === 0) return;
    this.pending = rows.map((row) => String(row.Id));
    this.$('confirm-text').textContent = rows.length === 1 ? TEXT.confirmOne(rows[0]) : TEXT.confirmMany(rows.length);
    this.$('confirm').showModal();
    // The safe choice first: Enter right away must not delete.
    this.$('confirm-cancel').focus();
  }

  async confirmed() {
    const ids = this.pending;
    this.pending = [];
    this.$('confirm').close();
    if (ids.length === 0) return;
    let done = 0;
    try {
      await profilesApi.removeMany(ids, (deleted) => {
        this.store.remove(deleted);
        done += deleted.length;
        if (done < ids.length) this.say(TEXT.deleting(done, ids.length));
      });
      this.say(TEXT.deleted(done));
    } catch (error) {
      const partly = done > 0 ? ` ${TEXT.partlyDeleted(done, ids.length)}` : '';
      this.say(`${TEXT.deleteFailed} (${error.message})${partly}`, true);
    }
  }
}
