// The profiles table as a seller reads it all day: states and failure codes, sorting, filtering
// and searching, rows updated in place by live messages, the keyboard, and narrow windows. Rows
// are made through the real API, failure codes included, as the status checks store them.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageSuite } from './support.mjs';

const LIVE_MS = 5000; // generous: the channel drains every 100 ms
const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), 'artifacts');

const row = (page, id) => page.locator(`tr[data-profile-id="${id}"]`);
const cell = (page, id, field) => row(page, id).locator(`[data-field="${field}"]`);
const shownIds = (page) => page.locator('tr[data-profile-id]:not([hidden])').evaluateAll((rows) => rows.map((r) => r.dataset.profileId));

async function waitForShown(page, expected) {
  await page.waitForFunction(
    (want) => JSON.stringify([...document.querySelectorAll('tr[data-profile-id]:not([hidden])')].map((r) => r.dataset.profileId)) === want,
    JSON.stringify(expected.map(String)),
    { timeout: LIVE_MS },
  );
}

async function waitForText(page, id, field, text) {
  await page.waitForFunction(
    ([sel, want]) => document.querySelector(sel)?.textContent === want,
    [`tr[data-profile-id="${id}"] [data-field="${field}"]`, text],
    { timeout: LIVE_MS },
  );
}

const pad = (n) => String(n).padStart(2, '0');
function stampOf(date) {
  return Number(`${date.getFullYear()}${pad(date.getMonth() + 1)}${pad(date.getDate())}${pad(date.getHours())}${pad(date.getMinutes())}${pad(date.getSeconds())}`);
}

describe('profiles table', () => {
  let program;
  let page;
  const id = {}; // name of a test profile -> its key
  const today = new Date();
  today.setHours(9, 15, 30);

  pageSuite(async (suite) => {
    program = await suite.program();
    // Profiles 1-3 are the program's defaults: Shopee, Bukalapak, Tokopedia, never checked.
    const make = async (name, body, status) => {
      const created = (await program.api('POST', '/api/profiles', body)).json();
      id[name] = created.Id;
      if (status) assert.equal((await program.api('PUT', `/api/profiles/${created.Id}`, status)).status, 200);
    };
    await make('ayu', { Name: 'Warung Ayu', Type: 'shopee', Username: 'ayu@contoh.id' },
      { Loggenin: 1, StoreName: 'Ayu Store', Saldo: 1250000, NotifOrderPending: 3, NotifChat: 0, NotifComment: 2, LastCheck: 20240105083005 });
    await make('elok', { Name: 'Batik Élok', Type: 'tokopedia', Username: 'elok' },
      { Loggenin: -2, StoreName: -2, Saldo: -2, NotifOrderPending: -2, NotifChat: -1, NotifComment: 0, LastCheck: 20210914083005 });
    await make('cahaya', { Name: 'Cahaya Jaya', Type: 'bukalapak', Username: '081234567890' },
      { Loggenin: 0, Saldo: 75000, LastCheck: stampOf(today) });
    await make('zaki', { Name: 'Dapur Zaki', Type: 'shopee', Username: 'zaki' },
      { Loggenin: -1, Saldo: 500, IsActive: 0, LastCheck: 20240105090000 });
    page = await suite.page('/', { context: { viewport: { width: 1366, height: 800 } } });
    await waitForShown(page, [1, 2, 3, id.ayu, id.elok, id.cahaya, id.zaki]);
  });

  test('keeps a screenshot of the main screen', async () => {
    await mkdir(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTIFACTS, 'main-screen.png'), fullPage: true });
  });

  test('the logged-in state reads as a badge for each code', async () => {
    const badge = (key) => cell(page, key, 'state').locator('.badge');
    assert.equal(await badge(id.ayu).textContent(), 'Masuk');
    assert.equal(await badge(id.cahaya).textContent(), 'Belum masuk');
    assert.equal(await badge(id.zaki).textContent(), 'Tak terbaca');
    assert.equal(await badge(id.elok).textContent(), 'Gagal terhubung');
    assert.equal(await badge(1).textContent(), 'Belum dicek');
    // Tones tell them apart without reading.
    assert.match(await badge(id.ayu).getAttribute('class'), /\bok\b/);
    assert.match(await badge(id.elok).getAttribute('class'), /\bbad\b/);
    assert.match(await badge(id.zaki).getAttribute('class'), /\bbad\b/);
    assert.match(await cell(page, id.zaki, 'state').getAttribute('title'), /tidak terbaca/);
  });

  test('amounts read in Rupiah and counters as numbers; the last check in local time', async () => {
    assert.equal(await cell(page, id.ayu, 'saldo').textContent(), 'Rp 1.250.000');
    assert.equal(await cell(page, id.zaki, 'saldo').textContent(), 'Rp 500');
    assert.equal(await cell(page, 1, 'saldo').textContent(), 'Rp 0');
    assert.equal(await cell(page, id.ayu, 'orders').textContent(), '3');
    assert.equal(await cell(page, id.ayu, 'discussions').textContent(), '2');
    assert.equal(await cell(page, id.ayu, 'store').textContent(), 'Ayu Store');

    assert.equal(await cell(page, 1, 'lastcheck').textContent(), 'belum pernah');
    assert.equal(await cell(page, id.ayu, 'lastcheck').textContent(), '5 Jan 2024');
    assert.equal(await cell(page, id.ayu, 'lastcheck').getAttribute('title'), '5 Jan 2024 08:30:05');
    assert.equal(await cell(page, id.ayu, 'lastcheck').locator('time').getAttribute('datetime'), '2024-01-05T08:30:05');
    // A check made today shows its time alone.
    assert.equal(await cell(page, id.cahaya, 'lastcheck').textContent(), '09:15:30');
    assert.match(await cell(page, id.cahaya, 'lastcheck').getAttribute('title'), /^Hari ini, /);

    assert.equal(await cell(page, id.ayu, 'active').textContent(), 'Ya');
    assert.equal(await cell(page, id.zaki, 'active').textContent(), 'Tidak');
    assert.match(await row(page, id.zaki).getAttribute('class'), /\binactive\b/);
  });

  test('failure codes show as marked error cells with a tooltip, never as negative numbers', async () => {
    const cases = [
      ['saldo', '-2', /Gagal terhubung/],
      ['orders', '-2', /Gagal terhubung/],
      ['chats', '-1', /tidak terbaca/],
      ['store', '-2', /Gagal terhubung/],
    ];
    for (const [field, code, reason] of cases) {
      const target = cell(page, id.elok, field);
      assert.match(await target.getAttribute('class'), /\berror\b/, field);
      assert.equal(await target.getAttribute('data-error'), code, field);
      assert.equal(await target.locator('.error-mark').textContent(), 'Galat', field);
      const title = await target.getAttribute('title');
      assert.match(title, reason, field);
      assert.match(title, new RegExp(`kode ${code}`), field);
      assert.doesNotMatch(await target.textContent(), /-\d/, `${field} shows no negative number`);
    }
    // A zero next to them is a plain zero.
    assert.equal(await cell(page, id.elok, 'discussions').textContent(), '0');
    assert.equal(await cell(page, id.elok, 'discussions').getAttribute('data-error'), null);
    // The store name stored as the text "-2" reads as the same failure after a reload of the list.
    const stored = (await program.api('GET', `/api/profiles/${id.elok}`)).json();
    assert.equal(stored.StoreName, '-2');
  });

  test('sorts by any column, both ways, and keeps the order across a reload', async () => {
    const header = (name) => page.locator('thead th', { has: page.getByRole('button', { name, exact: true }) });
    await page.getByRole('button', { name: 'Saldo', exact: true }).click();
    assert.equal(await header('Saldo').getAttribute('aria-sort'), 'ascending');
    // The failure code sorts below every amount; equal amounts keep the order of their keys.
    assert.deepEqual(await shownIds(page), [id.elok, 1, 2, 3, id.zaki, id.cahaya, id.ayu].map(String));
    await page.getByRole('button', { name: 'Saldo', exact: true }).click();
    assert.equal(await header('Saldo').getAttribute('aria-sort'), 'descending');
    assert.deepEqual(await shownIds(page), [id.ayu, id.cahaya, id.zaki, 1, 2, 3, id.elok].map(String));

    await page.getByRole('button', { name: 'Nama', exact: true }).click();
    assert.equal(await header('Saldo').getAttribute('aria-sort'), null);
    assert.deepEqual(await shownIds(page), [id.elok, id.cahaya, id.zaki, 1, 2, 3, id.ayu].map(String));

    await page.getByRole('button', { name: 'Status', exact: true }).click();
    assert.deepEqual(await shownIds(page), [id.ayu, id.cahaya, 1, 2, 3, id.zaki, id.elok].map(String));

    // Sorting works from the keyboard: the headers are buttons.
    await page.getByRole('button', { name: 'Pesanan', exact: true }).focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    assert.equal(await header('Pesanan').getAttribute('aria-sort'), 'descending');
    assert.deepEqual((await shownIds(page)).slice(0, 1), [String(id.ayu)]);
    assert.equal((await shownIds(page)).at(-1), String(id.elok));

    await page.reload();
    await page.locator('#connection[data-state="open"]').waitFor();
    await waitForShown(page, [id.ayu, 1, 2, 3, id.cahaya, id.zaki, id.elok]);
    assert.equal(await header('Pesanan').getAttribute('aria-sort'), 'descending');

    // Back to the order of the keys for the tests that follow.
    await page.evaluate(() => localStorage.removeItem('kiosdeck.profiles.sort'));
    await page.reload();
    await page.locator('#connection[data-state="open"]').waitFor();
    await waitForShown(page, [1, 2, 3, id.ayu, id.elok, id.cahaya, id.zaki]);
  });

  test('filters by marketplace and state and searches text, together', async () => {
    const marketplace = page.getByLabel('Marketplace', { exact: true }).and(page.locator('[data-profiles]'));
    const state = page.getByLabel('Status', { exact: true }).and(page.locator('[data-profiles]'));
    const search = page.getByRole('searchbox');

    await marketplace.selectOption('shopee');
    assert.deepEqual(await shownIds(page), ['1', String(id.ayu), String(id.zaki)]);
    assert.equal(await page.locator('[data-profiles="shown"]').textContent(), 'Menampilkan 3 dari 7 profil.');
    await state.selectOption('unreadable');
    assert.deepEqual(await shownIds(page), [String(id.zaki)]);
    await marketplace.selectOption('');
    await state.selectOption('error');
    assert.deepEqual(await shownIds(page), [String(id.elok), String(id.zaki)]);
    await state.selectOption('never');
    assert.deepEqual(await shownIds(page), ['1', '2', '3']);
    await state.selectOption('inactive');
    assert.deepEqual(await shownIds(page), [String(id.zaki)]);
    await state.selectOption('');

    // "/" reaches the search field; accents and case do not matter; the store and user names count.
    await page.locator('h1').click();
    await page.keyboard.press('/');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-profiles')), 'search');
    await page.keyboard.type('ELOK');
    assert.deepEqual(await shownIds(page), [String(id.elok)]);
    await search.fill('ayu store');
    assert.deepEqual(await shownIds(page), [String(id.ayu)]);
    await search.fill('0812');
    assert.deepEqual(await shownIds(page), [String(id.cahaya)]);
    await search.fill('tidak ada yang begini');
    assert.deepEqual(await shownIds(page), []);
    assert.equal(await page.locator('[data-profiles="no-match"]').isVisible(), true);

    await page.getByRole('button', { name: 'Hapus filter' }).click();
    assert.deepEqual(await shownIds(page), ['1', '2', '3', String(id.ayu), String(id.elok), String(id.cahaya), String(id.zaki)]);
    assert.equal(await search.inputValue(), '');
    assert.equal(await page.locator('[data-profiles="shown"]').textContent(), '');
  });

  test('a selection never reaches rows that a filter hides', async () => {
    const marketplace = page.getByLabel('Marketplace', { exact: true }).and(page.locator('[data-profiles]'));
    await marketplace.selectOption('shopee');
    await page.getByLabel('Pilih semua profil yang tampil').check();
    await page.getByRole('button', { name: 'Hapus yang dipilih (3)' }).waitFor();
    await marketplace.selectOption('tokopedia');
    assert.equal(await page.getByRole('button', { name: /^Hapus yang dipilih/ }).isDisabled(), true);
    await marketplace.selectOption('');
    assert.equal(await page.locator('input[data-profile-select]:checked').count(), 0);
  });

  test('a live update patches its row in place; a row that no longer fits the order stays until asked', async () => {
    await page.getByRole('button', { name: 'Saldo', exact: true }).click(); // ascending
    const order = [id.elok, 1, 2, 3, id.zaki, id.cahaya, id.ayu].map(String);
    assert.deepEqual(await shownIds(page), order);
    await page.evaluate((key) => { document.querySelector(`tr[data-profile-id="${key}"]`).kept = true; }, id.cahaya);
    const box = await row(page, id.cahaya).boundingBox();
    const tableTop = (await page.locator('[data-profiles="table"]').boundingBox()).y;

    assert.equal((await program.api('PUT', `/api/profiles/${id.cahaya}`, { Saldo: 9999999, NotifChat: 0 })).status, 200);
    await waitForText(page, id.cahaya, 'saldo', 'Rp 9.999.999');
    // Same element, same place, nothing above it moved.
    assert.equal(await row(page, id.cahaya).evaluate((tr) => tr.kept === true), true);
    assert.deepEqual(await shownIds(page), order);
    assert.deepEqual(await row(page, id.cahaya).boundingBox(), box);
    assert.equal((await page.locator('[data-profiles="table"]').boundingBox()).y, tableTop);
    // The page says the order is out of date and puts it right when asked.
    await page.getByRole('button', { name: 'Terapkan lagi' }).click();
    assert.deepEqual(await shownIds(page), [id.elok, 1, 2, 3, id.zaki, id.ayu, id.cahaya].map(String));
    assert.equal(await page.locator('[data-profiles="reapply-box"]').isHidden(), true);

    // The same for a filter: a row that stops matching stays in sight until asked.
    await page.getByLabel('Status', { exact: true }).and(page.locator('[data-profiles]')).selectOption('out');
    assert.deepEqual(await shownIds(page), [String(id.cahaya)]);
    assert.equal((await program.api('PUT', `/api/profiles/${id.cahaya}`, { Loggenin: 1 })).status, 200);
    await page.waitForFunction((key) => document.querySelector(`tr[data-profile-id="${key}"] .badge`)?.textContent === 'Masuk', id.cahaya, { timeout: LIVE_MS });
    assert.deepEqual(await shownIds(page), [String(id.cahaya)]);
    await page.getByRole('button', { name: 'Terapkan lagi' }).click();
    assert.deepEqual(await shownIds(page), []);
    await page.getByRole('button', { name: 'Hapus filter' }).click();

    // A row that arrives from elsewhere takes its place in the order at once.
    const created = (await program.api('POST', '/api/profiles', { Name: 'Baru Datang', Type: 'shopee' })).json();
    await row(page, created.Id).waitFor({ timeout: LIVE_MS });
    const now = await shownIds(page);
    assert.equal(now.indexOf(String(created.Id)), now.indexOf('3') + 1); // after the other zeros

    await page.evaluate(() => localStorage.removeItem('kiosdeck.profiles.sort'));
  });

  test('stays inside a laptop screen and turns into cards in a narrow window', async () => {
    await page.setViewportSize({ width: 1366, height: 800 });
    const fits = () => page.evaluate(() => {
      const wrap = document.querySelector('.table-wrap');
      return { page: document.documentElement.scrollWidth <= window.innerWidth, table: wrap.scrollWidth <= wrap.clientWidth };
    });
    assert.deepEqual(await fits(), { page: true, table: true });
    await page.setViewportSize({ width: 1024, height: 700 });
    assert.deepEqual(await fits(), { page: true, table: true });

    await page.setViewportSize({ width: 400, height: 800 });
    assert.deepEqual(await fits(), { page: true, table: true });
    // Each row is a card whose fields carry their own labels; the sort buttons stay reachable.
    assert.equal(await row(page, id.ayu).evaluate((tr) => getComputedStyle(tr).display), 'grid');
    assert.equal(await cell(page, id.ayu, 'saldo').evaluate((td) => getComputedStyle(td, '::before').content), '"Saldo"');
    assert.equal(await page.getByRole('button', { name: 'Saldo', exact: true }).isVisible(), true);
    await mkdir(ARTIFACTS, { recursive: true });
    // The window's view only: rows out of sight are not drawn until they come near it.
    await page.evaluate(() => document.getElementById('profiles-title').scrollIntoView());
    await page.screenshot({ path: join(ARTIFACTS, 'main-screen-narrow.png') });
    await page.setViewportSize({ width: 1366, height: 800 });
  });

  test('interactive parts have names and a visible focus ring', async () => {
    const unnamed = await page.evaluate(() => [...document.querySelectorAll('button, input, select')]
      .filter((el) => el.offsetParent !== null && el.type !== 'file')
      .filter((el) => !(el.getAttribute('aria-label') || el.labels?.length || el.textContent.trim() || el.getAttribute('title')))
      .map((el) => el.outerHTML.slice(0, 80)));
    assert.deepEqual(unnamed, []);
    // The first Tab of a fresh page shows the skip link, which leads into the profiles.
    await page.reload();
    await page.locator('#connection[data-state="open"]').waitFor();
    await page.keyboard.press('Tab');
    const skip = page.getByRole('link', { name: 'Langsung ke daftar profil' });
    assert.equal(await skip.evaluate((el) => el === document.activeElement), true);
    assert.ok((await skip.boundingBox()).y >= 0, 'the skip link is on screen when focused');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Tambah profil');
    assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'solid');
  });

  test('the page met no script error', () => {
    assert.deepEqual(page.problems, []);
  });
});
