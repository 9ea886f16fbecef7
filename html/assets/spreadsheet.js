// The profile list as a spreadsheet: download the export and the sample sheet, and import a
// filled sheet after a preview of what it holds. Downloads go through fetch rather than a plain link so that a failure is told on
// the page instead of ending as a broken file in the browser's download list.
import { isJson, requestJson, send } from './api.js';
import { askImport } from './import_preview.js';

const BASE = '/api/system';

const TEXT = {
  exporting: 'Menyiapkan file ekspor…',
  sampling: 'Menyiapkan contoh spreadsheet…',
  downloaded: (name) => `File "${name}" sudah diunduh.`,
  downloadFailed: 'Gagal mengunduh file',
  reading: (name) => `Membaca "${name}"…`,
  importing: (name) => `Mengimpor "${name}"…`,
  cancelled: 'Impor dibatalkan; tidak ada yang disimpan.',
  importFailed: 'Gagal mengimpor file',
  notXlsx: 'Pilih file spreadsheet berformat .xlsx.',
};

// The file name of a download answer: "attachment; filename=Export-2021-09-14 08-30-05.xlsx".
// The program writes the name unquoted and with blanks, so take everything after the sign.
export function fileNameOf(disposition, fallback) {
  if (!disposition) return fallback;
  const star = /filename\*\s*=\s*(?:UTF-8'')?([^;]+)/i.exec(disposition);
  if (star) {
    try {
      return decodeURIComponent(star[1].trim().replace(/^"|"$/g, ''));
    } catch {
      // fall through to the plain form
    }
  }
  const plain = /filename\s*=\s*("([^"]*)"|[^;]*)/i.exec(disposition);
  if (!plain) return fallback;
  const name = (plain[2] !== undefined ? plain[2] : plain[1]).trim();
  return name || fallback;
}

export class SpreadsheetControls {
  constructor(root, { onImported = () => {} } = {}) {
    this.root = root;
    this.onImported = onImported;
    this.busy = false;
    this.$ = (name) => root.querySelector(`[data-sheet="${name}"]`);
  }

  start() {
    this.$('export').addEventListener('click', () => this.download('profiles_export', 'Export.xlsx', TEXT.exporting));
    this.$('sample').addEventListener('click', () => this.download('profiles_import_sample', 'Import Profiles Sample.xlsx', TEXT.sampling));
    this.$('import').addEventListener('click', () => this.$('file').click());
    this.$('file').addEventListener('change', () => {
      const file = this.$('file').files[0];
      if (file) this.upload(file);
    });
  }

  setBusy(busy) {
    this.busy = busy;
    for (const name of ['export', 'sample', 'import']) this.$(name).disabled = busy;
    this.root.setAttribute('aria-busy', String(busy));
  }

  say(text, tone = '') {
    const status = this.$('status');
    status.textContent = text;
    status.hidden = !text;
    status.dataset.tone = tone;
  }

  async download(command, fallbackName, busyText) {
    if (this.busy) return;
    this.setBusy(true);
    this.say(busyText);
    try {
      const response = await send('GET', `${BASE}/${command}`);
      if (isJson(response)) {
        // A refusal of the system route comes as JSON with a message.
        const answer = await response.json();
        throw new Error(answer && answer.message ? answer.message : 'jawaban tidak dikenal');
      }
      const blob = await response.blob();
      const name = fileNameOf(response.headers.get('Content-Disposition'), fallbackName);
      const url = URL.createObjectURL(blob);
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      link.hidden = true;
      document.body.append(link);
      link.click();
      link.remove();
      // The browser has taken the file once click() returns; free the memory a little later.
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      this.say(TEXT.downloaded(name), 'ok');
    } catch (error) {
      this.say(`${TEXT.downloadFailed} (${error.message}).`, 'error');
    } finally {
      this.setBusy(false);
    }
  }

  // Sends the file under the form field the program reads, with any further plain fields.
  post(command, file, fields = {}) {
    const form = new FormData();
    form.append('file_import', file, file.name);
    for (const [name, value] of Object.entries(fields)) form.append(name, value);
    return requestJson('POST', `${BASE}/${command}`, undefined, { body: form });
  }

  // Picking a file shows what it holds first; nothing is saved until the seller confirms. The
  // program keeps no copy between the two steps, so the file is sent again to import it.
  async upload(file) {
    if (this.busy) return;
    if (!/\.xlsx$/i.test(file.name)) {
      this.say(TEXT.notXlsx, 'error');
      this.$('file').value = '';
      return;
    }
    this.setBusy(true);
    this.say(TEXT.reading(file.name));
    let asked = false;
    try {
      const preview = await this.post('profiles_import_preview', file);
      if (!preview || preview.success !== true) {
        this.say(messageOf(preview) || TEXT.importFailed, 'error');
        return;
      }
      this.say(messageOf(preview));
      asked = true;
      const choice = await askImport(file.name, preview.data);
      if (!choice.confirmed) {
        this.say(TEXT.cancelled);
        return;
      }
      this.say(TEXT.importing(file.name));
      const answer = await this.post('profiles_import_confirm', file, { matching: choice.update ? 'update' : 'skip' });
      if (answer && answer.success === true) {
        const errors = Array.isArray(answer.data?.errors) ? answer.data.errors.length : 0;
        this.say(messageOf(answer), errors > 0 ? 'warn' : 'ok');
        // Other pages hear of each profile live; this one reads the list and totals again at once.
        await this.onImported(answer);
      } else {
        this.say(messageOf(answer) || TEXT.importFailed, 'error');
      }
    } catch (error) {
      this.say(`${TEXT.importFailed} (${error.message}).`, 'error');
    } finally {
      // Choosing the same file again must read it again.
      this.$('file').value = '';
      this.setBusy(false);
      // Back where the seller started, now that the button takes the focus again.
      if (asked) this.$('import').focus();
    }
  }
}

const messageOf = (answer) => (answer && typeof answer.message === 'string' ? answer.message : '');

export function initSpreadsheet(options, root = document.querySelector('[data-sheet="group"]')) {
  if (!root) return null;
  const controls = new SpreadsheetControls(root, options);
  controls.start();
  return controls;
}
