// The spreadsheet controls with the real program: the sample sheet downloaded through the page is
// uploaded again through the file picker, confirmed in the preview, the program's answer is shown
// and the list read again;
// the export downloads under the program's file name; a broken upload is told, not hidden.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { pageSuite } from './support.mjs';

const LIVE_MS = 10000; // an import enciphers its passwords before it answers

const status = (page) => page.locator('[data-sheet="status"]');
const names = (page) => page.locator('tr[data-profile-id] [data-field="name"]').allTextContents();

async function download(page, buttonName) {
  const [file] = await Promise.all([
    page.waitForEvent('download', { timeout: LIVE_MS }),
    page.getByRole('button', { name: buttonName, exact: true }).click(),
  ]);
  return file;
}

async function upload(page, path) {
  const [chooser] = await Promise.all([
    page.waitForEvent('filechooser', { timeout: LIVE_MS }),
    page.getByRole('button', { name: 'Impor…', exact: true }).click(),
  ]);
  await chooser.setFiles(path);
}

// The preview of a picked file, and its import button.
const preview = (page) => page.getByRole('dialog', { name: /^Pratinjau impor/ });
async function confirmImport(page) {
  await preview(page).getByRole('button', { name: /^Impor / }).click({ timeout: LIVE_MS });
}

describe('spreadsheet', () => {
  let program;
  let page;

  pageSuite(async (suite) => {
    program = await suite.program();
    page = await suite.page('/', { context: { acceptDownloads: true } });
    await page.locator('tr[data-profile-id="3"]').waitFor();
  });

  test('the sample sheet downloads under its own name and imports through the file picker', async () => {
    const sample = await download(page, 'Unduh contoh');
    assert.equal(sample.suggestedFilename(), 'Import Profiles Sample.xlsx');
    const path = join(program.root, 'sample.xlsx');
    await sample.saveAs(path);
    assert.equal((await readFile(path)).subarray(0, 2).toString(), 'PK', 'an XLSX file is a zip archive');
    await page.waitForFunction(() => document.querySelector('[data-sheet="status"]').textContent === 'File "Import Profiles Sample.xlsx" sudah diunduh.');

    await upload(page, path);
    await confirmImport(page);
    await page.waitForFunction(() => document.querySelector('[data-sheet="status"]').textContent === '3 profile telah berhasil di import.', null, { timeout: LIVE_MS });
    assert.equal(await status(page).getAttribute('data-tone'), 'ok');
    // The importing page reads the list again itself once the import is done.
    await page.locator('tr[data-profile-id="6"]').waitFor({ timeout: LIVE_MS });
    assert.deepEqual(await names(page), ['Profile #1', 'Profile #2', 'Profile #3', 'Profile #1', 'Profile #2', 'Profile #3']);
    assert.equal(await page.locator('tr[data-profile-id="5"] [data-field="username"]').textContent(), 'username_atau_email');
    assert.equal(await page.locator('tr[data-profile-id="5"] [data-field="type"]').textContent(), 'Bukalapak');
    const stored = (await program.api('GET', '/api/profiles/5')).json();
    assert.equal(stored.Password.length, 128, 'the plain password of the sheet is stored enciphered');
    assert.ok(!(await page.content()).includes('raw_password_text'));
  });

  test('choosing the same file again reads it again and finds its shops already there', async () => {
    const path = join(program.root, 'sample.xlsx');
    await upload(page, path);
    await preview(page).waitFor({ timeout: LIVE_MS });
    assert.equal(await preview(page).locator('[data-import-list="matching"] li').count(), 3);
    assert.equal(await preview(page).locator('[data-import-list="new"] li').count(), 0);
    await preview(page).getByRole('button', { name: 'Batal', exact: true }).click();
    await status(page).filter({ hasText: 'Impor dibatalkan' }).waitFor();
    assert.equal(await page.locator('[data-profiles="count"]').textContent(), '6');
  });

  test('the export downloads as a workbook named after the time', async () => {
    const exported = await download(page, 'Ekspor');
    assert.match(exported.suggestedFilename(), /^Export-\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}\.xlsx$/);
    const path = join(program.root, 'export.xlsx');
    await exported.saveAs(path);
    assert.equal((await readFile(path)).subarray(0, 2).toString(), 'PK');
    assert.match(await status(page).textContent(), /^File "Export-.*\.xlsx" sudah diunduh\.$/);
  });

  test('a file that is no workbook is refused with the program\'s message and changes nothing', async () => {
    const broken = join(program.root, 'rusak.xlsx');
    await writeFile(broken, 'bukan spreadsheet');
    await upload(page, broken);
    await page.waitForFunction(() => document.querySelector('[data-sheet="status"]').textContent === 'Gagal memproses file yang diupload', null, { timeout: LIVE_MS });
    assert.equal(await status(page).getAttribute('data-tone'), 'error');
    assert.equal(await page.locator('[data-profiles="count"]').textContent(), '6');

    // A file of another kind is not sent at all.
    const sent = [];
    page.on('request', (request) => { if (request.url().includes('profiles_import')) sent.push(request.url()); });
    const csv = join(program.root, 'profil.csv');
    await writeFile(csv, 'Profile Name,Profile Type\n');
    await upload(page, csv);
    await page.waitForFunction(() => document.querySelector('[data-sheet="status"]').textContent === 'Pilih file spreadsheet berformat .xlsx.');
    assert.deepEqual(sent, []);
  });

  test('the controls are buttons reachable from the keyboard', async () => {
    const group = page.getByRole('group', { name: 'Spreadsheet' });
    for (const name of ['Ekspor', 'Unduh contoh', 'Impor…']) {
      const button = group.getByRole('button', { name, exact: true });
      await button.focus();
      assert.equal(await button.evaluate((el) => el === document.activeElement), true, name);
    }
    // The file field itself stays out of the tab order: the button opens it.
    assert.equal(await page.locator('[data-sheet="file"]').getAttribute('tabindex'), '-1');
  });

  test('the pages met no script error', () => {
    assert.deepEqual(page.problems, []);
  });
});
