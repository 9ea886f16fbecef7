// The profiles table at laptop width: whole balances, one action in sight on every row and the
// rest in a per-row menu that works by keyboard, in the wide table and in the narrow cards.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageSuite } from './support.mjs';

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), 'artifacts');
const LIVE_MS = 5000;

const row = (page, id) => page.locator(`tr[data-profile-id="${id}"]`);
const focusedName = (page) => page.evaluate(() => document.activeElement?.textContent);
const rupiah = (n) => `Rp ${String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '.')}`;

// Balances of 8 digits, and store names of 40 characters, as a big seller has them.
const BALANCES = [19885700, 99999999, 10000000, 45678901, 88888888, 12345678];
const storeName = (i) => `Toko Grosir Serba Ada Cabang Nomor ${String(i).padStart(2, '0')} Jaya`.padEnd(40, 'x').slice(0, 40);

describe('row actions and balances', () => {
  let program;
  let browser;
  let page;
  const ids = [];

  pageSuite(async (suite) => {
    program = await suite.program();
    for (const [i, saldo] of BALANCES.entries()) {
      const created = (await program.api('POST', '/api/profiles', { Name: `Profil Lebar ${i}`, Type: 'tokopedia', Username: `penjual${i}@contoh.id` })).json();
      ids.push(created.Id);
      await program.api('PUT', `/api/profiles/${created.Id}`, {
        Loggenin: 1, StoreName: storeName(i), Saldo: saldo, NotifOrderPending: 12345, NotifChat: 999, NotifComment: 99, LastCheck: 20240105083005,
      });
    }
    browser = await suite.browser();
    page = await suite.page('/', { context: { viewport: { width: 1366, height: 768 } } });
    await row(page, ids.at(-1)).waitFor();
  });

  test('every balance reads whole at 1366×768; long store names are cut with the full name in a tooltip', async () => {
    const cells = await page.locator('tr[data-profile-id] td[data-field="saldo"]').evaluateAll((tds) => tds.map((td) => {
      const box = td.querySelector('.cell');
      return {
        id: td.closest('tr').dataset.profileId,
        text: td.textContent,
        fits: td.scrollWidth <= td.clientWidth && box.scrollWidth <= box.clientWidth,
        visible: td.getBoundingClientRect().right <= window.innerWidth,
      };
    }));
    assert.equal(cells.length, 3 + BALANCES.length);
    for (const [i, saldo] of BALANCES.entries()) {
      const cell = cells.find((c) => c.id === String(ids[i]));
      assert.deepEqual(cell, { id: String(ids[i]), text: rupiah(saldo), fits: true, visible: true });
    }
    assert.ok(cells.every((c) => c.fits), 'no balance is clipped');
    const store = row(page, ids[0]).locator('[data-field="store"]');
    assert.equal(await store.getAttribute('title'), storeName(0));
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);
    const clippedHeaders = await page.locator('thead .sort > span:first-child').evaluateAll((spans) => spans.filter((s) => s.scrollWidth > s.clientWidth).map((s) => s.textContent));
    assert.deepEqual(clippedHeaders, []);

    // A balance longer than any held widens its column instead of being cut.
    await program.api('PUT', `/api/profiles/${ids[1]}`, { Saldo: 123456789012 });
    await page.waitForFunction((id) => document.querySelector(`tr[data-profile-id="${id}"] [data-field="saldo"]`)?.textContent === 'Rp 123.456.789.012', ids[1], { timeout: LIVE_MS });
    const wide = await row(page, ids[1]).locator('[data-field="saldo"]').evaluate((td) => td.scrollWidth <= td.clientWidth);
    assert.equal(wide, true);
    await program.api('PUT', `/api/profiles/${ids[1]}`, { Saldo: BALANCES[1] });
    await page.waitForFunction((id) => document.querySelector(`tr[data-profile-id="${id}"] [data-field="saldo"]`)?.textContent === 'Rp 99.999.999', ids[1], { timeout: LIVE_MS });
    await page.reload();
    await page.locator('#connection[data-state="open"]').waitFor();
    await row(page, ids.at(-1)).waitFor();

    await mkdir(ARTIFACTS, { recursive: true });
    await page.evaluate(() => document.getElementById('profiles-title').scrollIntoView());
    await page.screenshot({ path: join(ARTIFACTS, 'profiles-1366x768.png') });
  });

  test('with small balances only, the balance column keeps room for its header', async () => {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    const small = await context.newPage();
    // The page sizes the column from the longest balance it holds; a list of "Rp 0" alone (four
    // characters) must still leave the header whole.
    await small.goto(program.url);
    await small.locator('tr[data-profile-id="1"]').waitFor();
    await small.evaluate(() => document.querySelector('[data-profiles="table"]').style.setProperty('--saldo-chars', '4'));
    const header = small.locator('th[data-column="saldo"] .sort > span:first-child');
    assert.equal(await header.evaluate((s) => s.scrollWidth <= s.clientWidth), true);
    await context.close();
  });

  test('open in browser is on every row; the menu holds the rest, each with a name', async () => {
    const rows = await page.locator('tr[data-profile-id]').count();
    assert.equal(await page.locator('tr[data-profile-id] button[data-action="open"]:visible').count(), rows);
    assert.equal(await row(page, ids[0]).getByRole('button', { name: 'Buka Profil Lebar 0 di browser' }).isVisible(), true);
    const more = row(page, ids[0]).getByRole('button', { name: 'Aksi lain untuk Profil Lebar 0' });
    assert.equal(await more.getAttribute('aria-haspopup'), 'menu');
    await more.click();
    const menu = page.getByRole('menu', { name: 'Aksi lain untuk Profil Lebar 0' });
    await menu.waitFor();
    assert.deepEqual(await menu.getByRole('menuitem').allTextContents(), ['Cek sekarang', 'Lihat cookie', 'Riwayat', 'Ubah', 'Nonaktifkan', 'Hapus']);
    // The menu lies inside the window, by its button.
    const box = await menu.boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= 1366 && box.y + box.height <= 768, JSON.stringify(box));
    // A press elsewhere closes it.
    await page.locator('h1').click();
    await menu.waitFor({ state: 'hidden' });
    assert.equal(await more.getAttribute('aria-expanded'), 'false');
  });

  test('the menu works by keyboard: Enter or Space or arrows open it, arrows move, Escape closes', async () => {
    const open = row(page, ids[2]).getByRole('button', { name: /^Buka / });
    const more = row(page, ids[2]).getByRole('button', { name: /^Aksi lain/ });
    await open.focus();
    await page.keyboard.press('Tab');
    assert.equal(await more.evaluate((el) => el === document.activeElement), true, 'one Tab from open in browser');
    const keyCases = [
      // [key that opens, first focused item]
      ['Enter', 'Cek sekarang'],
      [' ', 'Cek sekarang'],
      ['ArrowDown', 'Cek sekarang'],
      ['ArrowUp', 'Hapus'],
    ];
    for (const [key, first] of keyCases) {
      await page.keyboard.press(key === ' ' ? 'Space' : key);
      assert.equal(await more.getAttribute('aria-expanded'), 'true', key);
      assert.equal(await focusedName(page), first, key);
      await page.keyboard.press('Escape');
      assert.equal(await more.getAttribute('aria-expanded'), 'false', key);
      assert.equal(await more.evaluate((el) => el === document.activeElement), true, `focus back after ${key}`);
    }
    await page.keyboard.press('Enter');
    const moves = [['ArrowDown', 'Lihat cookie'], ['ArrowDown', 'Riwayat'], ['ArrowDown', 'Ubah'], ['ArrowDown', 'Nonaktifkan'], ['ArrowDown', 'Hapus'], ['ArrowDown', 'Cek sekarang'], ['ArrowUp', 'Hapus'], ['Home', 'Cek sekarang'], ['End', 'Hapus']];
    for (const [key, expected] of moves) {
      await page.keyboard.press(key);
      assert.equal(await focusedName(page), expected, key);
    }
    // Tab leaves the menu back to its button rather than to the end of the page.
    await page.keyboard.press('Tab');
    assert.equal(await page.getByRole('menu').count(), 0);
    assert.equal(await more.evaluate((el) => el === document.activeElement), true);

    // Edit and delete from the keyboard do what the buttons did.
    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    const dialog = page.locator('[data-profiles="dialog"]');
    await dialog.waitFor();
    assert.equal(await dialog.getByLabel('Nama profil').inputValue(), 'Profil Lebar 2');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'hidden' });

    await more.focus();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    const confirm = page.locator('[data-profiles="confirm"]');
    await confirm.waitFor();
    assert.match(await confirm.textContent(), /Profil Lebar 2/);
    await confirm.getByRole('button', { name: 'Batal' }).click();
  });

  test('narrow cards keep every action', async () => {
    await page.setViewportSize({ width: 400, height: 800 });
    const target = row(page, ids[3]);
    await target.scrollIntoViewIfNeeded();
    assert.equal(await target.getByRole('button', { name: /^Buka / }).isVisible(), true);
    const more = target.getByRole('button', { name: /^Aksi lain/ });
    assert.equal(await more.isVisible(), true);
    await more.click();
    const items = page.getByRole('menuitem');
    assert.equal(await items.count(), 6);
    for (const item of await items.all()) {
      const box = await item.boundingBox();
      assert.ok(box && box.x >= 0 && box.x + box.width <= 400, await item.textContent());
    }
    await page.keyboard.press('Escape');
    await page.setViewportSize({ width: 1366, height: 768 });
  });

  test('the page met no script error', () => {
    assert.deepEqual(page.problems, []);
  });
});
