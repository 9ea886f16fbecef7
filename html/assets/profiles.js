// Profile management: the table of profiles, a form to add and change one, and deletion.
// The table follows the live channel, so a change made on another page (or by the bot) shows
// here too. A password is typed into a password field, sent once as _RawPassword and never
// shown back: the server keeps only its cipher text.

const API = '/api/profiles';

export const MARKETPLACES = [
  { value: 'shopee', label: 'Shopee' },
  { value: 'bukalapak', label: 'Bukalapak' },
  { value: 'tokopedia', label: 'Tokopedia' },
];

const TEXT = {
  loading: 'Memuat profil…',
  empty: 'Belum ada profil. Tambahkan profil baru untuk mulai.',
  loadFailed: 'Gagal memuat daftar profil.',
  saveFailed: 'Gagal menyimpan profil.',
  deleteFailed: 'Gagal menghapus profil.',
  addTitle: 'Tambah profil',
  editTitle: 'Ubah profil',
  passwordNew: 'Kata sandi marketplace.',
  passwordKeep: 'Kosongkan agar kata sandi yang tersimpan tidak berubah.',
  passwordStored: 'tersimpan',
  passwordNone: 'belum ada',
  nameRequired: 'Nama profil wajib diisi.',
  edit: 'Ubah',
  remove: 'Hapus',
  confirmOne: (row) => `Hapus profil "${displayName(row)}"? Sesi tersimpannya juga akan dihapus.`,
  confirmMany: (count) => `Hapus ${count} profil yang dipilih? Sesi tersimpannya juga akan dihapus.`,
  deletedElsewhere: 'Profil ini sudah dihapus di halaman lain.',
};

export function displayName(row) {
  return row && row.Name ? String(row.Name) : `Profil #${row && row.Id}`;
}

export function marketplaceLabel(type) {
  const found = MARKETPLACES.find((item) => item.value === type);
  return found ? found.label : String(type || '—');
}

// Loggenin codes of a status check: 1 accepted, 0 not logged in, -1 unreadable answer, -2 no connection.
export function loginState(row) {
  const code = Number(row.Loggenin);
  if (code === 1) return { text: 'Masuk', tone: 'ok' };
  if (code === -1) return { text: 'Jawaban tak terbaca', tone: 'bad' };
  if (code === -2) return { text: 'Gagal terhubung', tone: 'bad' };
  if (!Number(row.LastCheck)) return { text: 'Belum dicek', tone: 'muted' };
  return { text: 'Belum masuk', tone: 'wait' };
}

export function formatSaldo(value) {
  const number = Number(value);
  if (!Number.isFinite(number) || number < 0) return '—';
  return `Rp ${number.toLocaleString('id-ID')}`;
}

// The body of a POST or PUT: only what the form edits, plus the new password when one was typed.
export function profileBody(form) {
  const body = {
    Name: form.name.trim(),
    Type: form.type,
    Username: form.username.trim(),
  };
  if (form.password) body._RawPassword = form.password;
  return body;
}

async function requestJson(method, url, body) {
  const options = { method, headers: { Accept: 'application/json' } };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(url, options);
  const type = response.headers.get('Content-Type') || '';
  if (!response.ok || !type.startsWith('application/json')) {
    throw new Error(`status ${response.status}`);
  }
  return response.json();
}

function element(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'dataset') Object.assign(node.dataset, value);
    else if (key in node) node[key] = value;
    else node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
}

export class ProfilesView {
  constructor(root) {
    this.root = root;
    this.rows = new Map(); // Id (text) -> row
    this.editingId = null;
    this.pendingDelete = [];
    this.$ = (name) => root.querySelector(`[data-profiles="${name}"]`);
  }

  start(channel) {
    this.fillTypes();
    this.$('add').addEventListener('click', () => this.openForm(null));
    this.$('form').addEventListener('submit', (event) => {
      event.preventDefault();
      this.save();
    });
    this.$('cancel').addEventListener('click', () => this.closeForm());
    // Escape closes the dialog without the cancel button: forget the form there too.
    this.$('dialog').addEventListener('close', () => {
      this.editingId = null;
      this.$('password').value = '';
    });
    this.$('select-all').addEventListener('change', (event) => this.selectAll(event.target.checked));
    this.$('delete-selected').addEventListener('click', () => this.askDelete(this.selectedIds()));
    this.$('confirm-form').addEventListener('submit', (event) => {
      event.preventDefault();
      this.deleteConfirmed();
    });
    this.$('confirm-cancel').addEventListener('click', () => this.$('confirm').close());
    this.$('body').addEventListener('change', () => this.updateSelection());

    if (channel) {
      channel.on('INSERTED_PROFILE', (row) => this.upsert(row));
      channel.on('UPDATED_PROFILE', (row) => this.upsert(row));
      channel.on('DELETED_PROFILES', (data) => this.remove(data && data.deleted_ids));
      // Changes made while the channel was down are not replayed: read the list again.
      channel.onState((state) => {
        if (state.name === 'open') this.load();
      });
    }
    return this.load();
  }

  fillTypes() {
    const select = this.$('type');
    select.replaceChildren(...MARKETPLACES.map((item) => element('option', { value: item.value, textContent: item.label })));
  }

  async load() {
    this.setStatus(TEXT.loading);
    try {
      const rows = await requestJson('GET', API);
      this.rows.clear();
      for (const row of Array.isArray(rows) ? rows : []) this.rows.set(String(row.Id), row);
      this.render();
      this.setStatus('');
    } catch (error) {
      this.setStatus(`${TEXT.loadFailed} (${error.message})`, true);
    }
  }

  upsert(row) {
    // An update of a key that names no row carries null.
    if (!row || typeof row !== 'object' || row.Id === undefined || row.Id === null) return;
    this.rows.set(String(row.Id), row);
    this.render();
  }

  remove(ids) {
    let changed = false;
    for (const id of ids || []) changed = this.rows.delete(String(id)) || changed;
    if (!changed) return;
    if (this.editingId !== null && !this.rows.has(this.editingId)) {
      this.showFormError(TEXT.deletedElsewhere);
      this.$('save').disabled = true;
    }
    this.render();
  }

  sortedRows() {
    return [...this.rows.values()].sort((a, b) => Number(a.Id) - Number(b.Id));
  }

  render() {
    const selected = new Set(this.selectedIds());
    const body = this.$('body');
    body.replaceChildren(...this.sortedRows().map((row) => this.renderRow(row, selected.has(String(row.Id)))));
    this.$('empty').hidden = this.rows.size > 0;
    this.$('table').hidden = this.rows.size === 0;
    this.$('count').textContent = String(this.rows.size);
    this.updateSelection();
  }

  renderRow(row, selected) {
    const id = String(row.Id);
    const state = loginState(row);
    const check = element('input', { type: 'checkbox', checked: selected, 'aria-label': `Pilih ${displayName(row)}` });
    check.dataset.profileSelect = id;
    const edit = element('button', { type: 'button', className: 'button-plain', textContent: TEXT.edit });
    edit.addEventListener('click', () => this.openForm(id));
    const del = element('button', { type: 'button', className: 'button-danger', textContent: TEXT.remove });
    del.addEventListener('click', () => this.askDelete([id]));
    const store = row.StoreName === undefined || row.StoreName === null ? '' : String(row.StoreName);
    return element('tr', { dataset: { profileId: id }, className: Number(row.IsActive) === 1 ? '' : 'inactive' }, [
      element('td', {}, [check]),
      element('td', { className: 'num', textContent: id }),
      element('td', { dataset: { field: 'name' }, textContent: displayName(row) }),
      element('td', { dataset: { field: 'type' }, textContent: marketplaceLabel(row.Type) }),
      element('td', { dataset: { field: 'username' }, textContent: row.Username ? String(row.Username) : '—' }),
      element('td', { dataset: { field: 'state' } }, [element('span', { className: `badge ${state.tone}`, textContent: state.text })]),
      element('td', { dataset: { field: 'store' }, textContent: store && !/^-[12]$/.test(store) ? store : '—' }),
      element('td', { className: 'num', dataset: { field: 'saldo' }, textContent: formatSaldo(row.Saldo) }),
      element('td', { className: 'actions' }, [edit, del]),
    ]);
  }

  selectedIds() {
    return [...this.$('body').querySelectorAll('input[data-profile-select]:checked')].map((box) => box.dataset.profileSelect);
  }

  selectAll(checked) {
    for (const box of this.$('body').querySelectorAll('input[data-profile-select]')) box.checked = checked;
    this.updateSelection();
  }

  updateSelection() {
    const count = this.selectedIds().length;
    this.$('delete-selected').disabled = count === 0;
    this.$('delete-selected').textContent = count > 0 ? `Hapus yang dipilih (${count})` : 'Hapus yang dipilih';
    const all = this.$('select-all');
    all.checked = count > 0 && count === this.rows.size;
    all.indeterminate = count > 0 && count < this.rows.size;
  }

  openForm(id) {
    const row = id === null ? null : this.rows.get(id);
    if (id !== null && !row) return;
    this.editingId = id;
    const form = this.$('form');
    form.reset();
    this.$('title').textContent = row ? `${TEXT.editTitle} #${row.Id}` : TEXT.addTitle;
    this.$('name').value = row ? String(row.Name ?? '') : '';
    this.$('type').value = row && MARKETPLACES.some((m) => m.value === row.Type) ? row.Type : MARKETPLACES[0].value;
    this.$('username').value = row ? String(row.Username ?? '') : '';
    // The stored password never comes back into the field; only whether there is one.
    this.$('password').value = '';
    this.$('password-hint').textContent = row
      ? `${TEXT.passwordKeep} (Kata sandi ${row.Password ? TEXT.passwordStored : TEXT.passwordNone}.)`
      : TEXT.passwordNew;
    this.$('save').disabled = false;
    this.showFormError('');
    this.$('dialog').showModal();
    this.$('name').focus();
  }

  closeForm() {
    this.$('dialog').close();
  }

  async save() {
    const values = {
      name: this.$('name').value,
      type: this.$('type').value,
      username: this.$('username').value,
      password: this.$('password').value,
    };
    if (!values.name.trim()) {
      this.showFormError(TEXT.nameRequired);
      return;
    }
    const body = profileBody(values);
    const editing = this.editingId;
    this.$('save').disabled = true;
    try {
      const row = editing === null
        ? await requestJson('POST', API, body)
        : await requestJson('PUT', `${API}/${encodeURIComponent(editing)}`, body);
      if (editing !== null && row === null) {
        this.rows.delete(editing);
        this.render();
        throw new Error(TEXT.deletedElsewhere);
      }
      this.upsert(row);
      this.closeForm();
    } catch (error) {
      this.showFormError(`${TEXT.saveFailed} (${error.message})`);
    } finally {
      this.$('save').disabled = false;
    }
  }

  askDelete(ids) {
    const rows = ids.map((id) => this.rows.get(id)).filter(Boolean);
    if (rows.length === 0) return;
    this.pendingDelete = rows.map((row) => String(row.Id));
    this.$('confirm-text').textContent = rows.length === 1 ? TEXT.confirmOne(rows[0]) : TEXT.confirmMany(rows.length);
    this.$('confirm').showModal();
  }

  async deleteConfirmed() {
    const ids = this.pendingDelete;
    this.pendingDelete = [];
    this.$('confirm').close();
    if (ids.length === 0) return;
    try {
      const answer = await requestJson('DELETE', `${API}/${ids.join(',')}`);
      if (!answer || answer.success !== true) throw new Error(answer && answer.message ? answer.message : 'ditolak');
      this.remove(answer.deleted_ids);
      this.setStatus('');
    } catch (error) {
      this.setStatus(`${TEXT.deleteFailed} (${error.message})`, true);
    }
  }

  setStatus(text, isError = false) {
    const status = this.$('status');
    status.textContent = text;
    status.hidden = !text;
    status.classList.toggle('error', isError);
  }

  showFormError(text) {
    const box = this.$('form-error');
    box.textContent = text;
    box.hidden = !text;
  }
}

// Hooks the profile panel of the page (the element holding the data-profiles parts) to the API
// and the live channel.
export function initProfiles(channel, root = document.getElementById('profiles-panel')) {
  if (!root) return null;
  const view = new ProfilesView(root);
  view.start(channel);
  return view;
}
