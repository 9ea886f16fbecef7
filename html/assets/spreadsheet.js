// The profile list as a spreadsheet: download the export and the sample sheet, and upload a
// filled sheet. Downloads go through fetch rather than a plain link so that a failure is told on
// the page instead of ending as a broken file in the browser's download list.
import { isJson, requestJson, send } from './api.js';

const BASE = '/api/system';

const TEXT = {
  exporting: 'Menyiapkan file ekspor…',
  sampling: 'Menyiapkan contoh spreadsheet…',
  downloaded: (name) => `File "${name}" sudah diunduh.`,
  downloadFailed: 'Gagal mengunduh file',
  importing: (name) => `Mengimpor "${name}"…`,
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

  async upload(file) {
    if (this.busy) return;
    if (!/\.xlsx$/i.test(file.name)) {
      this.say(TEXT.notXlsx, 'error');
      this.$('file').value = '';
      return;
    }
    this.setBusy(true);
    this.say(TEXT.importing(file.name));
    try {
      const form = new FormData();
      form.append('file_import', file, file.name);
      const answer = await requestJson('POST', `${BASE}/profiles_import`, undefined, { body: form });
      const message = answer && typeof answer.message === 'string' ? answer.message : '';
      if (answer && answer.success === true) {
        this.say(message, 'ok');
        // The program sends no live message for an import: read the list again.
        await this.onImported(answer);
      } else {
        this.say(message || TEXT.importFailed, 'error');
      }
    } catch (error) {
      this.say(`${TEXT.importFailed} (${error.message}).`, 'error');
    } finally {
      // Choosing the same file again must upload it again.
      this.$('file').value = '';
      this.setBusy(false);
    }
  }
}

export function initSpreadsheet(options, root = document.querySelector('[data-sheet="group"]')) {
  if (!root) return null;
  const controls = new SpreadsheetControls(root, options);
  controls.start();
  return controls;
}
