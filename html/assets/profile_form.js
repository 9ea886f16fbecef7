// The dialog that adds a profile or changes one. A password is typed into a password field, sent
// once as _RawPassword and never shown back: the server keeps only its cipher text.
import { element } from './dom.js';
import { isKnownType, MARKETPLACES } from './profile_columns.js';
import { profilesApi } from './profiles_api.js';

const TEXT = {
  addTitle: 'Tambah profil',
  editTitle: 'Ubah profil',
  passwordNew: 'Kata sandi marketplace.',
  passwordKeep: 'Kosongkan agar kata sandi yang tersimpan tidak berubah.',
  passwordStored: 'tersimpan',
  passwordNone: 'belum ada',
  nameRequired: 'Nama profil wajib diisi.',
  saveFailed: 'Gagal menyimpan profil.',
  proxyRefused: 'Profil tersimpan, tetapi proxy-nya ditolak:',
  deletedElsewhere: 'Profil ini sudah dihapus di halaman lain.',
  unknownType: (type) => `${type || '(kosong)'} — tidak dikenal, belum diubah`,
  passwordChars: (chars) => `Kata sandi ini memuat karakter yang tidak bisa disimpan KiosDeck: ${chars}. KiosDeck hanya menyimpan huruf, angka dan tanda baca Latin (karakter sampai U+00FF). Kata sandi di marketplace tidak perlu diganti: kosongkan kolom kata sandi dan simpan, lalu login sendiri lewat tombol "Buka" di baris profil; sesi login tersimpan otomatis. Hanya login otomatis yang memerlukan kata sandi tanpa karakter itu.`,
  clearPassword: 'Kosongkan kata sandi',
};

// The credential cipher takes one byte per character: anything above U+00FF cannot be stored.
export function unstorableChars(text) {
  const found = [];
  for (const char of text) {
    if (char.codePointAt(0) > 0xff && !found.includes(char)) found.push(char);
  }
  return found;
}

// The body of a POST or PUT: only what the form edits, plus the new password when one was typed.
export function profileBody(form) {
  const body = {
    Name: form.name.trim(),
    Type: form.type,
    Username: form.username.trim(),
  };
  if (form.password) body._RawPassword = form.password;
  // The switch travels only when it changes something (a new profile is active by default), so
  // a save never undoes a pause made meanwhile elsewhere.
  if (typeof form.active === 'boolean' && form.active !== (form.wasActive ?? true)) body.IsActive = form.active ? 1 : 0;
  return body;
}

// The note on a row once the form stored it.
export const savedText = (created) => (created ? 'Profil baru disimpan.' : 'Perubahan disimpan.');

export class ProfileForm {
  // root: the element holding the dialog's data-profiles parts. rowOf(id): the row the page holds.
  // onSaved(row, created): the stored row after a save, and whether it is a new profile. onGone(id): the edited row no longer exists.
  constructor(root, { rowOf, onSaved, onGone }) {
    this.rowOf = rowOf;
    this.onSaved = onSaved;
    this.onGone = onGone;
    this.editingId = null;
    this.proxy = null; // the proxy field (proxies.js), when the page has one
    this.$ = (name) => root.querySelector(`[data-profiles="${name}"]`);
  }

  // The three marketplaces, and a stored type that is none of them as a marked choice of its
  // own: fixing a name must not change the type behind the seller's back.
  fillTypes(stored) {
    const options = MARKETPLACES.map((item) => element('option', { value: item.value, textContent: item.label }));
    if (stored !== null) {
      options.push(element('option', { value: stored, textContent: TEXT.unknownType(stored), dataset: { unknown: 'true' } }));
    }
    this.$('type').replaceChildren(...options);
  }

  start() {
    this.fillTypes(null);
    this.$('form').addEventListener('submit', (event) => {
      event.preventDefault();
      this.save();
    });
    this.$('cancel').addEventListener('click', () => this.close());
    // Escape closes the dialog without the cancel button: forget the form there too.
    this.$('dialog').addEventListener('close', () => {
      this.editingId = null;
      this.$('password').value = '';
    });
  }

  // id null: a new profile.
  open(id) {
    const row = id === null ? null : this.rowOf(id);
    if (id !== null && !row) return;
    this.editingId = id;
    this.$('form').reset();
    this.$('title').textContent = row ? `${TEXT.editTitle} #${row.Id}` : TEXT.addTitle;
    this.$('name').value = row ? String(row.Name ?? '') : '';
    const unknown = row && !isKnownType(row.Type) ? String(row.Type ?? '') : null;
    this.fillTypes(unknown);
    this.$('type').value = row ? (unknown ?? row.Type) : MARKETPLACES[0].value;
    this.$('username').value = row ? String(row.Username ?? '') : '';
    this.wasActive = row ? Number(row.IsActive) === 1 : true;
    if (this.$('active')) this.$('active').checked = this.wasActive;
    // The stored password never comes back into the field; only whether there is one.
    this.$('password').value = '';
    this.$('password').removeAttribute('aria-invalid');
    this.$('password-hint').textContent = row
      ? `${TEXT.passwordKeep} (Kata sandi ${row.Password ? TEXT.passwordStored : TEXT.passwordNone}.)`
      : TEXT.passwordNew;
    this.$('save').disabled = false;
    this.showError('');
    this.proxy?.open(id);
    this.$('dialog').showModal();
    this.$('name').focus();
  }

  close() {
    this.$('dialog').close();
  }

  // The page learnt that these rows are gone; the one being edited can no longer be saved.
  noteRemoved(ids) {
    if (this.editingId === null || !ids.includes(this.editingId)) return;
    this.showError(TEXT.deletedElsewhere);
    this.$('save').disabled = true;
  }

  async save() {
    const values = {
      name: this.$('name').value,
      type: this.$('type').value,
      username: this.$('username').value,
      password: this.$('password').value,
      active: this.$('active') ? this.$('active').checked : undefined,
      wasActive: this.wasActive,
    };
    if (!values.name.trim()) {
      this.showError(TEXT.nameRequired);
      this.$('name').focus();
      return;
    }
    const unstorable = unstorableChars(values.password);
    if (unstorable.length > 0) {
      this.showError(TEXT.passwordChars(unstorable.map((c) => `"${c}"`).join(', ')));
      this.$('form-error').append(' ', this.clearPasswordButton());
      this.$('password').setAttribute('aria-invalid', 'true');
      this.$('password').focus();
      return;
    }
    this.$('password').removeAttribute('aria-invalid');
    const body = profileBody(values);
    const editing = this.editingId;
    this.$('save').disabled = true;
    try {
      const row = editing === null ? await profilesApi.create(body) : await profilesApi.update(editing, body);
      if (editing !== null && row === null) {
        this.onGone(editing);
        throw new Error(TEXT.deletedElsewhere);
      }
      this.onSaved(row, editing === null);
      const refused = this.proxy ? await this.proxy.saveFor(row.Id) : '';
      if (refused) {
        // The profile is stored: the dialog stays on it so the proxy can be fixed and saved again.
        this.editingId = String(row.Id);
        this.$('title').textContent = `${TEXT.editTitle} #${row.Id}`;
        this.showError(`${TEXT.proxyRefused} ${refused}`);
        return;
      }
      this.close();
    } catch (error) {
      this.showError(`${TEXT.saveFailed} (${error.message})`);
    } finally {
      this.$('save').disabled = false;
    }
  }

  // The next step the password message offers, one click away.
  clearPasswordButton() {
    const button = element('button', { type: 'button', className: 'button-plain button-small', textContent: TEXT.clearPassword, dataset: { profiles: 'clear-password' } });
    button.addEventListener('click', () => {
      this.$('password').value = '';
      this.$('password').removeAttribute('aria-invalid');
      this.showError('');
      this.$('password').focus();
    });
    return button;
  }

  showError(text) {
    const box = this.$('form-error');
    box.textContent = text;
    box.hidden = !text;
  }
}
