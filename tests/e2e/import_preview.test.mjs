// The spreadsheet import as a seller meets it: a picked file is previewed before anything is
// saved, an exported sheet imported again adds no shop however often, a hand-made sheet's bad
// rows are told by row number while its good rows import, and the dashboard totals agree with the
// list afterwards, on the importing page and on another open page alike.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pageSuite, showListTools } from './support.mjs';

const LIVE_MS = 10000;

const preview = (page) => page.getByRole('dialog', { name: /^Pratinjau impor/ });
const listed = (page, kind) => preview(page).locator(`[data-import-list="${kind}"] li[data-row]`);
const rowsOf = async (page, kind) => (await listed(page, kind).evaluateAll((items) => items.map((li) => Number(li.dataset.row))));
const status = (page) => page.locator('[data-sheet="status"]');
const listCount = (page) => page.locator('[data-profiles="count"]');
const totalShown = (page) => page.locator('[data-total="total_profiles"] dd');

async function pick(page, path) {
  const [chooser] = await Promise.all([
    page.waitForEvent('filechooser', { timeout: LIVE_MS }),
    showListTools(page).then(() => page.getByRole('button', { name: 'Impor…', exact: true }).click()),
  ]);
  await chooser.setFiles(path);
  await preview(page).waitFor({ timeout: LIVE_MS });
}

async function exportTo(page, path) {
  const [file] = await Promise.all([
    page.waitForEvent('download', { timeout: LIVE_MS }),
    showListTools(page).then(() => page.getByRole('button', { name: 'Ekspor', exact: true }).click()),
  ]);
  await file.saveAs(path);
}

// The list and the dashboard of `page` both show `count` profiles.
async function inStep(page, count) {
  await page.waitForFunction(([want]) => document.querySelector('[data-profiles="count"]').textContent === want
    && document.querySelector('[data-total="total_profiles"] dd').textContent === want, [String(count)], { timeout: LIVE_MS });
}

describe('import preview', () => {
  let program;
  let page;
  let other;

  pageSuite(async (suite) => {
    program = await suite.program();
    // A narrow window: the dialog must fit a phone-sized 420 px.
    page = await suite.page('/', { context: { acceptDownloads: true, viewport: { width: 420, height: 800 } } });
    other = await suite.page();
    // The seller's shops: the default profiles with their user names, one of them logged in.
    const shops = [['Toko Satu', 'shopee', 'satu@mail.com'], ['Toko Dua', 'bukalapak', '0812345'], ['Toko Tiga', 'tokopedia', 'Tiga']];
    for (const [index, [Name, Type, Username]] of shops.entries()) {
      await program.api('PUT', `/api/profiles/${index + 1}`, { Name, Type, Username, _RawPassword: `sandi${index}` });
    }
    await program.api('PUT', '/api/profiles/2', { Loggenin: 1, StoreName: 'Dua Store' });
    await inStep(page, 3);
  });

  test('an exported sheet imported again, twice, adds no shop', async () => {
    const path = join(program.root, 'export.xlsx');
    await exportTo(page, path);

    // First time: skipping what is there leaves nothing to import.
    await pick(page, path);
    assert.deepEqual(await rowsOf(page, 'matching'), [2, 3, 4]);
    assert.deepEqual(await rowsOf(page, 'new'), []);
    const confirm = preview(page).locator('[data-import="confirm"]');
    assert.equal(await confirm.isDisabled(), true);
    assert.equal(await preview(page).getByRole('button', { name: 'Batal', exact: true }).evaluate((el) => el === document.activeElement), true,
      'with nothing to import the focus starts on Batal');
    // Escape leaves like Batal, and the focus goes back to the import button.
    await page.keyboard.press('Escape');
    await preview(page).waitFor({ state: 'detached' });
    await status(page).filter({ hasText: 'Impor dibatalkan' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Impor…', exact: true }).evaluate((el) => el === document.activeElement), true);

    // Second time: update the shops that are there, from the keyboard.
    await pick(page, path);
    await preview(page).getByLabel('Perbarui toko yang sudah ada').check();
    await confirm.focus();
    await page.keyboard.press('Enter');
    await status(page).filter({ hasText: '0 profile telah berhasil di import. 3 profil yang sudah ada diperbarui.' }).waitFor({ timeout: LIVE_MS });

    const rows = (await program.api('GET', '/api/profiles')).json();
    assert.equal(rows.length, 3);
    assert.equal(rows[1].Loggenin, 1, 'an update keeps the log-in state');
    assert.equal(rows[1].StoreName, 'Dua Store');
    await inStep(page, 3);
    await inStep(other, 3);
  });

  test('a hand-made sheet: bad rows by number, good rows imported, totals in step with the list', async () => {
    // The sheet a seller typed: "Shopee" with a capital, "€" in a password, a shop without user
    // name. The program's own export writes it: the odd values are stored first, then removed.
    const odd = [
      { Name: 'Toko Kapital', Type: 'Shopee', Username: 'kapital', Password: '' },
      { Name: 'Toko Euro', Type: 'bukalapak', Username: 'euro', Password: 'harga€' },
      { Name: 'Toko Tanpa User', Type: 'tokopedia', Username: '', Password: '' },
      { Name: 'Toko Baik', Type: 'tokopedia', Username: 'baik@mail.com', Password: 'rahasia' },
    ];
    const ids = [];
    for (const body of odd) ids.push((await program.api('POST', '/api/profiles', body)).json().Id);
    const path = join(program.root, 'hand-made.xlsx');
    await exportTo(page, path);
    await program.api('DELETE', `/api/profiles/${ids.join(',')}`);
    await inStep(page, 3);

    await pick(page, path);
    // Rows 2 to 4 are the three shops already there; the hand-made rows follow.
    assert.deepEqual(await rowsOf(page, 'matching'), [2, 3, 4]);
    assert.deepEqual(await rowsOf(page, 'new'), [5, 8]);
    assert.deepEqual(await rowsOf(page, 'errors'), [6, 7]);
    const reasons = await listed(page, 'errors').allTextContents();
    assert.match(reasons[0], /^Baris 6.*Password/);
    assert.match(reasons[1], /^Baris 7.*Username kosong/);
    assert.ok(!reasons.join(' ').includes('harga'), 'a password is never shown');
    assert.match(await listed(page, 'new').first().textContent(), /Toko Kapital.*Shopee.*kapital/);

    // The dialog fits the narrow window without sideways scrolling.
    const box = await preview(page).boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= 420, JSON.stringify(box));
    assert.equal(await preview(page).evaluate((el) => el.scrollWidth <= el.clientWidth), true);

    await preview(page).getByRole('button', { name: 'Impor 2 profil', exact: true }).click();
    await status(page).filter({ hasText: '2 profile telah berhasil di import. 3 profil yang sudah ada dilewati. 2 baris bermasalah tidak diimpor.' })
      .waitFor({ timeout: LIVE_MS });
    assert.equal(await status(page).getAttribute('data-tone'), 'warn');

    const rows = (await program.api('GET', '/api/profiles')).json();
    assert.deepEqual(rows.map((row) => [row.Name, row.Type]).slice(3), [['Toko Kapital', 'shopee'], ['Toko Baik', 'tokopedia']]);
    // Both pages: the list and the dashboard count the same profiles.
    await inStep(page, 5);
    await inStep(other, 5);
    assert.equal(await totalShown(page).textContent(), await listCount(page).textContent());
    const totals = (await program.api('GET', '/api/dashboard')).json();
    assert.equal(totals.total_profiles, rows.length);
  });

  test('the pages met no script error', () => {
    assert.deepEqual(page.problems, []);
    assert.deepEqual(other.problems, []);
  });
});
