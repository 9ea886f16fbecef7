// Slips of the page, each shown against the real program: deleting thousands of profiles at once,
// a marketplace type the program does not know, an update that arrives after its profile was
// deleted, dashboard totals after an import, settings saves that send more than changed, and a
// password the program cannot store.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { pageSuite } from './support.mjs';
import { SESSION_COOKIE, startShopeeFake } from './shopee_fake.mjs';
import { writeSessionFile } from './session_file.mjs';

const run = promisify(execFile);
const LIVE_MS = 10000;
const BULK = 3500; // the keys of this many profiles no longer fit one request's path

const row = (page, id) => page.locator(`tr[data-profile-id="${id}"]`);
const status = (page) => page.locator('[data-profiles="status"]');

async function rowAction(page, id, name) {
  await row(page, id).getByRole('button', { name: /^Aksi lain/ }).click();
  await page.getByRole('menuitem', { name, exact: true }).click();
}

describe('page fixes', () => {
  let shopee;
  let program;
  let page;
  const requests = []; // {method, url, body} of the page's API requests

  pageSuite(async (suite) => {
    shopee = suite.fake(await startShopeeFake());
    program = await suite.program({ env: { KIOSDECK_SHOPEE_SELLER_ORIGIN: shopee.origin } });
    // Thousands of profiles, written straight into the database while the program is away.
    assert.equal(await program.halt(), 0);
    await run('sqlite3', [program.databasePath, `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${BULK})
      INSERT INTO Profiles (Name, Type, Username, Password, Loggenin, StoreName, Saldo, NotifOrderPending, NotifChat, NotifComment, IsActive, LastUpdate, LastCheck)
      SELECT 'Massal ' || i, 'bukalapak', '', '', 0, '', 0, 0, 0, 0, 0, 0, 0 FROM n;`]);
    await program.resume();
    page = await suite.page();
    page.on('request', (request) => {
      if (request.url().includes('/api/')) requests.push({ method: request.method(), url: request.url(), body: request.postData() });
    });
    await row(page, BULK + 3).waitFor({ timeout: LIVE_MS });
  });

  test('thousands of profiles are deleted in batches and the total is reported', async () => {
    await page.getByRole('searchbox').fill('massal');
    await page.getByLabel('Pilih semua profil yang tampil').check();
    // Located by its part rather than by role: a role query reads every one of the rows.
    const deleteSelected = page.locator('[data-profiles="delete-selected"]');
    assert.equal(await deleteSelected.textContent(), `Hapus yang dipilih (${BULK})`);
    await deleteSelected.click();
    await page.locator('[data-profiles="confirm"]').getByRole('button', { name: 'Hapus' }).click();
    await status(page).filter({ hasText: `${BULK} profil dihapus.` }).waitFor({ timeout: 30000 });
    const deletes = requests.filter((r) => r.method === 'DELETE');
    assert.ok(deletes.length > 1, 'more than one request');
    assert.ok(deletes.every((r) => new URL(r.url).pathname.length < 8 * 1024), 'each path well inside the limit');
    assert.deepEqual((await program.api('GET', '/api/profiles')).json().map((r) => r.Id), [1, 2, 3]);
    await page.getByRole('button', { name: 'Hapus filter' }).click();
    assert.equal(await page.locator('tr[data-profile-id]').count(), 3);
  });

  test('an update that arrives after its profile was deleted does not bring the row back', async () => {
    const ghost = (await program.api('POST', '/api/profiles', { Name: 'Toko Hantu', Type: 'shopee' })).json();
    await row(page, ghost.Id).waitFor({ timeout: LIVE_MS });
    await writeSessionFile(program.data, ghost.Id, [SESSION_COOKIE]);
    // The bot's check of this profile stays under way until the test lets the seller centre answer.
    const hold = shopee.hold('/api/v2/login/');
    assert.equal((await program.api('GET', '/api/bot/start')).json().bot_is_running, true);
    try {
      await hold.reached;
      await rowAction(page, ghost.Id, 'Hapus');
      await page.locator('[data-profiles="confirm"]').getByRole('button', { name: 'Hapus' }).click();
      await row(page, ghost.Id).waitFor({ state: 'detached', timeout: LIVE_MS });
    } finally {
      hold.release();
    }
    // The check finishes against the seller centre; the program announces no row it no longer
    // has, so neither the live log nor the table shows the profile again.
    await shopee.quiet(1000);
    await page.waitForTimeout(500);
    assert.equal(await page.locator('#events li', { hasText: 'Profil diperbarui: Toko Hantu' }).count(), 0);
    assert.equal(await row(page, ghost.Id).count(), 0);
    assert.equal((await program.api('GET', `/api/profiles/${ghost.Id}`)).text, 'null');
    assert.equal((await program.api('GET', '/api/bot/stop')).json().bot_is_running, false);
  });

  test('an unknown marketplace type is flagged in the table and kept when only the name is fixed', async () => {
    const odd = (await program.api('POST', '/api/profiles', { Name: 'Toko Kapital', Type: 'Tokopedia' })).json();
    const type = row(page, odd.Id).locator('[data-field="type"]');
    await type.waitFor({ timeout: LIVE_MS });
    assert.match(await type.getAttribute('class'), /\bflagged\b/);
    assert.match(await type.getAttribute('title'), /Marketplace tidak dikenal: "Tokopedia"/);
    assert.match(await type.textContent(), /Tokopedia \(marketplace tidak dikenal\)/);

    await rowAction(page, odd.Id, 'Ubah');
    const dialog = page.locator('[data-profiles="dialog"]');
    await dialog.waitFor();
    const select = dialog.getByLabel('Marketplace');
    assert.equal(await select.inputValue(), 'Tokopedia');
    assert.match(await select.locator('option:checked').textContent(), /tidak dikenal/);
    await dialog.getByLabel('Nama profil').fill('Toko Kapital Baru');
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    await dialog.waitFor({ state: 'hidden' });
    const put = requests.filter((r) => r.method === 'PUT' && r.url.endsWith(`/api/profiles/${odd.Id}`)).at(-1);
    assert.equal(JSON.parse(put.body).Type, 'Tokopedia');
    assert.equal((await program.api('GET', `/api/profiles/${odd.Id}`)).json().Type, 'Tokopedia');

    // The next profile opened in the dialog offers the three marketplaces only.
    await rowAction(page, 1, 'Ubah');
    assert.deepEqual(await dialog.getByLabel('Marketplace').locator('option').allTextContents(), ['Shopee', 'Bukalapak', 'Tokopedia']);
    await dialog.getByRole('button', { name: 'Batal' }).click();
  });

  test('the dashboard totals are read again with the list after an import', async () => {
    const shows = (count, timeout) => page.waitForFunction(([sel, want]) => document.querySelector(sel).textContent === want,
      ['[data-total="total_profiles"] dd', String(count)], { timeout });
    // Settled first: the totals as the program counts them now.
    const before = (await program.api('GET', '/api/dashboard')).json().total_profiles;
    await shows(before, LIVE_MS);
    const sample = await fetch(`${program.url}/api/system/profiles_import_sample`);
    const path = join(program.root, 'sample.xlsx');
    await writeFile(path, Buffer.from(await sample.arrayBuffer()));
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      page.getByRole('button', { name: 'Impor…', exact: true }).click(),
    ]);
    await chooser.setFiles(path);
    await page.getByRole('dialog', { name: /^Pratinjau impor/ }).getByRole('button', { name: /^Impor / }).click({ timeout: LIVE_MS });
    await page.locator('[data-sheet="status"]', { hasText: 'berhasil di import' }).waitFor({ timeout: LIVE_MS });
    // The page reads the totals again with the list once the import is done.
    await shows(before + 3, 3000);
  });

  test('a settings save sends only what changed', async () => {
    const form = page.locator('[data-settings="form"]');
    const sent = () => requests.filter((r) => r.method === 'PUT' && r.url.endsWith('/api/settings')).map((r) => JSON.parse(r.body));
    const save = async (text) => {
      await form.getByRole('button', { name: 'Simpan' }).click();
      await form.locator('[data-settings="status"]', { hasText: text }).waitFor({ timeout: LIVE_MS });
    };
    assert.equal((await program.api('GET', '/api/bot/start')).json().bot_is_running, true);
    try {
      const sound = await form.getByLabel('Bunyikan suara notifikasi').isChecked();
      await form.getByLabel('Bunyikan suara notifikasi').setChecked(!sound);
      await save('Pengaturan disimpan.');
      assert.deepEqual(sent().at(-1), { notification_enable: !sound });
      assert.equal((await program.api('GET', '/api/settings?keys=notification_enable')).json().settings.notification_enable, !sound);

      await form.getByLabel('Pemeriksaan paralel').fill('4');
      await save('bot berjalan lagi');
      assert.deepEqual(sent().at(-1), { bot_multiple_process: 4 });

      const count = sent().length;
      await save('Tidak ada perubahan');
      assert.equal(sent().length, count, 'nothing sent when nothing changed');
    } finally {
      await program.api('GET', '/api/bot/stop');
    }
  });

  test('a password the program cannot store is refused in the page, with the reason', async () => {
    const posts = () => requests.filter((r) => r.method === 'POST' && r.url.endsWith('/api/profiles')).length;
    const before = posts();
    await page.getByRole('button', { name: 'Tambah profil' }).click();
    const dialog = page.locator('[data-profiles="dialog"]');
    await dialog.getByLabel('Nama profil').fill('Toko Euro');
    await dialog.getByLabel('Kata sandi').fill('rahasia€123✓');
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    const error = page.locator('[data-profiles="form-error"]');
    await error.waitFor();
    assert.match(await error.textContent(), /"€", "✓"/);
    assert.match(await error.textContent(), /U\+00FF/);
    assert.equal(await dialog.getByLabel('Kata sandi').getAttribute('aria-invalid'), 'true');
    assert.equal(posts(), before, 'nothing was sent');
    // Latin-1 letters are fine.
    await dialog.getByLabel('Kata sandi').fill('rahasiaé123');
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    await dialog.waitFor({ state: 'hidden' });
    assert.equal(posts(), before + 1);
  });

  test('the page met no script error', () => {
    assert.deepEqual(page.problems, []);
  });
});
