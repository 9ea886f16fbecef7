// A proxy per profile on the page: the field and its test in the profile dialog, a marker on the
// rows that have one, and one proxy set for every selected profile at once. The password of a
// stored proxy never comes back: the program shows it as ***, and sending *** back keeps it.
import { element } from './dom.js';
import { proxiesApi } from './proxies_api.js';
import { LIVE } from './live_actions.js';

const TEXT = {
  marker: 'Proxy',
  markerTitle: (proxy) => `Lewat proxy ${proxy}`,
  hintNone: 'Kosongkan bila profil ini tidak memakai proxy. Contoh: http://user:sandi@host:8080 atau socks5://host:1080.',
  hintStored: 'Kata sandi proxy tampil sebagai ***; biarkan *** agar kata sandi yang tersimpan tidak berubah.',
  testing: 'Menguji proxy…',
  testSaveFirst: 'Simpan profil dulu, lalu uji proxy-nya.',
  testNone: 'Isi proxy dulu.',
  tested: (ip, ms) => `Tersambung lewat proxy: alamat terlihat ${ip}, ${ms} ms.`,
  failed: (reason) => `Tes proxy gagal: ${reason}`,
  bulkTitle: (count) => `Atur proxy untuk ${count} profil`,
  bulkButton: (count) => (count > 0 ? `Atur proxy (${count})` : 'Atur proxy'),
  bulkDone: (count, proxy) => (proxy ? `Proxy diatur untuk ${count} profil.` : `Proxy dihapus dari ${count} profil.`),
  bulkFailed: (done, total, reason) => `Proxy diatur untuk ${done} dari ${total} profil; berhenti: ${reason}`,
};

const messageOf = (answer, fallback) => (answer && typeof answer.message === 'string' && answer.message ? answer.message : fallback);

// Which profiles go through a proxy, as the rows show it.
export class ProxyMarkers {
  // recordOf(id): the row's parts ({tr}) the profiles table holds, or undefined.
  constructor(recordOf) {
    this.recordOf = recordOf;
    this.proxies = new Map(); // Id (text) -> masked proxy
  }

  async load() {
    try {
      const answer = await proxiesApi.list();
      if (!answer || answer.success !== true) return;
      const ids = new Set([...this.proxies.keys(), ...Object.keys(answer.data.proxies)]);
      this.proxies = new Map(Object.entries(answer.data.proxies));
      for (const id of ids) this.paint(id);
    } catch {
      // Markers are a convenience: the rows work without them, and the next change repaints.
    }
  }

  set(id, proxy) {
    const key = String(id);
    if (proxy) this.proxies.set(key, proxy);
    else this.proxies.delete(key);
    this.paint(key);
  }

  of(id) {
    return this.proxies.get(String(id)) || '';
  }

  // A row made after the list was read gets its marker here.
  paint(id) {
    const record = this.recordOf(String(id));
    if (!record) return;
    const proxy = this.of(id);
    let mark = record.tr.querySelector('.proxy-mark');
    if (!mark) {
      mark = element('span', { className: 'proxy-mark', textContent: TEXT.marker, hidden: true });
      const actions = record.tr.querySelector('td.actions');
      (actions || record.tr.lastElementChild).prepend(mark);
    }
    mark.hidden = !proxy;
    mark.title = proxy ? TEXT.markerTitle(proxy) : '';
    record.tr.dataset.proxy = proxy ? 'true' : 'false';
  }
}

// The proxy field of the profile dialog, with its test.
export class ProxyField {
  constructor(root, markers) {
    this.markers = markers;
    this.$ = (name) => root.querySelector(`[data-proxy="${name}"]`);
    this.id = null;
    this.loaded = '';
  }

  start(currentId) {
    this.currentId = currentId;
    this.$('test').addEventListener('click', () => this.test());
  }

  async open(id) {
    this.id = id;
    this.loaded = id === null ? '' : this.markers.of(id);
    this.$('input').value = this.loaded;
    this.say('');
    this.$('hint').textContent = this.loaded ? TEXT.hintStored : TEXT.hintNone;
    if (id === null) return;
    try {
      const answer = await proxiesApi.get(id);
      // The seller may have typed meanwhile; only an untouched field takes the stored value.
      if (answer && answer.success === true && this.id === id && this.$('input').value === this.loaded) {
        this.loaded = answer.data.proxy;
        this.$('input').value = this.loaded;
        this.$('hint').textContent = this.loaded ? TEXT.hintStored : TEXT.hintNone;
      }
    } catch {
      // The field keeps what the markers knew.
    }
  }

  // Stores a changed proxy for the profile `id` (just saved); '' when done, else the reason.
  async saveFor(id) {
    const text = this.$('input').value.trim();
    this.id = String(id);
    if (text === this.loaded) return '';
    try {
      const answer = await proxiesApi.put(id, text);
      if (!answer || answer.success !== true) return messageOf(answer, 'ditolak');
      this.loaded = answer.data.proxy;
      this.$('input').value = this.loaded;
      this.markers.set(id, answer.data.proxy);
      return '';
    } catch (error) {
      return error.message;
    }
  }

  async test() {
    const id = this.currentId();
    if (id === null) {
      this.say(TEXT.testSaveFirst, true);
      return;
    }
    if (!this.$('input').value.trim()) {
      this.say(TEXT.testNone, true);
      return;
    }
    this.$('test').disabled = true;
    this.say(TEXT.testing);
    try {
      // What is tested is what is stored: a proxy typed just now is stored first.
      const refused = await this.saveFor(id);
      if (refused) {
        this.say(TEXT.failed(refused), true);
        return;
      }
      const answer = await proxiesApi.test(id);
      if (answer && answer.success === true) this.say(TEXT.tested(answer.data.ip, answer.data.ms));
      else this.say(TEXT.failed(messageOf(answer, 'ditolak')), true);
    } catch (error) {
      this.say(TEXT.failed(error.message), true);
    } finally {
      this.$('test').disabled = false;
    }
  }

  say(text, isError = false) {
    const box = this.$('result');
    box.textContent = text;
    box.hidden = !text;
    box.classList.toggle('error', isError);
  }
}

// One proxy for every selected profile: the toolbar button and its dialog.
export class BulkProxy {
  // selection(): the selected ids; say(text, isError): the table's status line.
  constructor(root, markers, { selection, say }) {
    this.markers = markers;
    this.selection = selection;
    this.sayStatus = say;
    this.$ = (name) => root.querySelector(`[data-proxy="${name}"]`);
    this.ids = [];
  }

  start() {
    this.$('bulk').addEventListener('click', () => this.open());
    this.$('bulk-cancel').addEventListener('click', () => this.$('bulk-dialog').close());
    this.$('bulk-form').addEventListener('submit', (event) => {
      event.preventDefault();
      this.apply();
    });
    this.selectionChanged(0);
  }

  selectionChanged(count) {
    this.$('bulk').disabled = count === 0;
    this.$('bulk').textContent = TEXT.bulkButton(count);
  }

  open() {
    this.ids = this.selection();
    if (this.ids.length === 0) return;
    this.$('bulk-title').textContent = TEXT.bulkTitle(this.ids.length);
    this.$('bulk-input').value = '';
    this.showError('');
    this.$('bulk-dialog').showModal();
    this.$('bulk-input').focus();
  }

  async apply() {
    const text = this.$('bulk-input').value.trim();
    const ids = this.ids;
    this.$('bulk-save').disabled = true;
    let done = 0;
    try {
      for (const id of ids) {
        const answer = await proxiesApi.put(id, text);
        if (!answer || answer.success !== true) {
          const reason = messageOf(answer, 'ditolak');
          // A text the program refuses is refused for every profile: say why and let it be fixed.
          if (done === 0) {
            this.showError(reason);
            return;
          }
          this.$('bulk-dialog').close();
          this.sayStatus(TEXT.bulkFailed(done, ids.length, reason), true);
          return;
        }
        this.markers.set(id, answer.data.proxy);
        done += 1;
      }
      this.$('bulk-dialog').close();
      this.sayStatus(TEXT.bulkDone(done, text));
    } catch (error) {
      this.showError(done > 0 ? TEXT.bulkFailed(done, ids.length, error.message) : error.message);
    } finally {
      this.$('bulk-save').disabled = false;
    }
  }

  showError(text) {
    const box = this.$('bulk-error');
    box.textContent = text;
    box.hidden = !text;
  }
}

// Wires the three to the page: the profiles table's rows (recordOf), the profile form, the
// selection, the panel's status line (say) and the live channel, which announces every proxy
// change (UPDATED_PROXY).
export function initProxies(root, { recordOf, form, selection, say }, channel) {
  const markers = new ProxyMarkers(recordOf);
  const field = new ProxyField(root, markers);
  field.start(() => form?.editingId ?? null);
  if (form) form.proxy = field;
  const bulk = new BulkProxy(root, markers, { selection, say });
  bulk.start();
  channel?.on(LIVE.UPDATED_PROXY, (data) => {
    if (data && data.Id !== undefined) markers.set(data.Id, data.proxy);
  });
  markers.load();
  return { markers, field, bulk };
}
