// Alerts on the page: another client (here the test, through the real API) raises a profile's
// counters, the program broadcasts the updated row, and the page that held the old row tells the
// seller, in a notice and, when allowed, on the desktop, in the words of the program's own alert.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from './support.mjs';

const LIVE_MS = 5000;

// Records each desktop notification the page makes and lets the browser's own one go on.
const RECORD_NOTIFICATIONS = () => {
  const Original = window.Notification;
  window.__notifications = [];
  window.Notification = class extends Original {
    constructor(title, options) {
      super(title, options);
      window.__notifications.push({ title, body: options && options.body, tag: options && options.tag });
    }
  };
};

const notices = (page) => page.locator('[data-alerts="notice-list"] .notice-text').allTextContents();
const history = (page) => page.locator('[data-alerts="history"] li span').allTextContents();

async function waitForCell(page, id, field, text) {
  await page.waitForFunction(
    ([sel, want]) => document.querySelector(sel)?.textContent === want,
    [`tr[data-profile-id="${id}"] [data-field="${field}"]`, text],
    { timeout: LIVE_MS },
  );
}

async function waitForHistory(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('[data-alerts="history"] li').length === n, count, { timeout: LIVE_MS });
}

describe('alerts', () => {
  let program;
  let page; // desktop notifications allowed
  let plain; // no permission asked yet
  let shop;

  pageSuite(async (suite) => {
    program = await suite.program();
    shop = (await program.api('POST', '/api/profiles', { Name: 'Warung Ayu', Type: 'shopee', Username: 'ayu' })).json();
    await program.api('PUT', `/api/profiles/${shop.Id}`, { NotifOrderPending: 1, NotifChat: 2, NotifComment: 0, StoreName: 'Ayu Store' });
    page = await suite.page('/', { context: { permissions: ['notifications'] }, init: RECORD_NOTIFICATIONS });
    plain = await suite.page('/', { init: RECORD_NOTIFICATIONS });
    for (const p of [page, plain]) await waitForCell(p, shop.Id, 'orders', '1');
  });

  test('more pending orders from another client: a notice in the program\'s words', async () => {
    const tableTop = (await page.locator('[data-profiles="table"]').boundingBox()).y;
    await program.api('PUT', `/api/profiles/${shop.Id}`, { NotifOrderPending: 4 });
    for (const p of [page, plain]) {
      await p.locator('.notice-card').first().waitFor({ timeout: LIVE_MS });
      assert.deepEqual(await notices(p), ['Notifikasi Profile Warung Ayu: Pesanan Baru']);
      assert.deepEqual(await history(p), ['Notifikasi Profile Warung Ayu: Pesanan Baru']);
      assert.equal(await p.locator(`tr[data-profile-id="${shop.Id}"] [data-field="orders"]`).textContent(), '4');
      assert.match(await p.locator(`tr[data-profile-id="${shop.Id}"] [data-field="orders"]`).getAttribute('class'), /\brisen\b/);
    }
    // The notice floats over the page: the table did not move.
    assert.equal((await page.locator('[data-profiles="table"]').boundingBox()).y, tableTop);
    // The notice is in a live region, so a screen reader hears it too.
    assert.equal(await page.locator('[data-alerts="notice-list"]').getAttribute('aria-live'), 'polite');
  });

  test('the desktop notification carries the same text where the user allowed it', async () => {
    assert.equal(await page.locator('[data-alerts="desktop"]').textContent(), 'Matikan notifikasi desktop');
    assert.equal(await page.locator('[data-alerts="desktop"]').getAttribute('aria-pressed'), 'true');
    const shown = await page.evaluate(() => window.__notifications);
    assert.deepEqual(shown, [{ title: 'Notifikasi Profile Warung Ayu: Pesanan Baru', body: 'Ayu Store — KiosDeck', tag: `kiosdeck-profile-${shop.Id}` }]);
    // Without the permission, no notification and the button asks for it.
    assert.deepEqual(await plain.evaluate(() => window.__notifications), []);
    assert.equal(await plain.locator('[data-alerts="desktop"]').textContent(), 'Aktifkan notifikasi desktop');
  });

  test('several counters at once, in the program\'s order; failure codes count like numbers', async () => {
    await program.api('PUT', `/api/profiles/${shop.Id}`, { NotifOrderPending: 5, NotifChat: 2, NotifComment: 3 });
    await waitForHistory(page, 2);
    assert.equal((await history(page))[0], 'Notifikasi Profile Warung Ayu: Pesanan Baru, Diskusi Baru');

    await program.api('PUT', `/api/profiles/${shop.Id}`, { NotifChat: 7 });
    await waitForHistory(page, 3);
    assert.equal((await history(page))[0], 'Notifikasi Profile Warung Ayu: Chat Baru');

    // As with the program's sound, a counter that failed (-2) and reads 0 again has risen.
    await program.api('PUT', `/api/profiles/${shop.Id}`, { NotifOrderPending: -2 });
    await page.locator(`tr[data-profile-id="${shop.Id}"] [data-field="orders"][data-error="-2"]`).waitFor({ timeout: LIVE_MS });
    await program.api('PUT', `/api/profiles/${shop.Id}`, { NotifOrderPending: 0 });
    await waitForHistory(page, 4);
    assert.equal((await history(page))[0], 'Notifikasi Profile Warung Ayu: Pesanan Baru');
  });

  test('equal or lower counters, and other changes, raise nothing', async () => {
    const count = (await history(page)).length;
    const desktop = (await page.evaluate(() => window.__notifications)).length;
    await program.api('PUT', `/api/profiles/${shop.Id}`, { NotifOrderPending: 0, NotifChat: 1, NotifComment: 3, Saldo: 99000 });
    await program.api('PUT', `/api/profiles/${shop.Id}`, { Name: 'Warung Ayu Baru' });
    await waitForCell(page, shop.Id, 'name', 'Warung Ayu Baru');
    await waitForCell(plain, shop.Id, 'name', 'Warung Ayu Baru');
    assert.equal((await history(page)).length, count);
    assert.equal((await page.evaluate(() => window.__notifications)).length, desktop);
    // A profile the page sees for the first time is no rise either.
    const fresh = (await program.api('POST', '/api/profiles', { Name: 'Baru', Type: 'tokopedia' })).json();
    await program.api('PUT', `/api/profiles/${fresh.Id}`, { Name: 'Baru' });
    await page.locator(`tr[data-profile-id="${fresh.Id}"]`).waitFor({ timeout: LIVE_MS });
    assert.equal((await history(page)).length, count);
  });

  test('desktop notifications can be switched off and on; the in-page notice stays either way', async () => {
    const button = page.locator('[data-alerts="desktop"]');
    await button.click();
    assert.equal(await button.textContent(), 'Aktifkan notifikasi desktop');
    assert.equal(await button.getAttribute('aria-pressed'), 'false');
    const before = (await page.evaluate(() => window.__notifications)).length;
    await program.api('PUT', `/api/profiles/${shop.Id}`, { NotifChat: 9 });
    await page.waitForFunction(() => document.querySelector('[data-alerts="history"] li span')?.textContent.endsWith('Chat Baru')
      && document.querySelectorAll('[data-alerts="history"] li').length === 5, null, { timeout: LIVE_MS });
    assert.equal((await page.evaluate(() => window.__notifications)).length, before);
    // The choice holds after a reload.
    await page.reload();
    await page.locator('#connection[data-state="open"]').waitFor();
    assert.equal(await page.locator('[data-alerts="desktop"]').textContent(), 'Aktifkan notifikasi desktop');
    await page.locator('[data-alerts="desktop"]').click();
    assert.equal(await page.locator('[data-alerts="desktop"]').textContent(), 'Matikan notifikasi desktop');

    // A permission given in the browser while the page is open takes effect without a reload.
    await plain.context().grantPermissions(['notifications']);
    await plain.locator('[data-alerts="desktop"][aria-pressed="true"]').waitFor({ timeout: LIVE_MS });
    assert.equal(await plain.locator('[data-alerts="desktop"]').textContent(), 'Matikan notifikasi desktop');
    await program.api('PUT', `/api/profiles/${shop.Id}`, { NotifComment: 8 });
    await plain.waitForFunction(() => window.__notifications.length === 1, null, { timeout: LIVE_MS });
    assert.equal((await plain.evaluate(() => window.__notifications))[0].title, 'Notifikasi Profile Warung Ayu Baru: Diskusi Baru');
  });

  test('notices close one by one or all at once, from the keyboard too', async () => {
    // Few notices stay on screen; the history keeps them all.
    for (let chats = 20; chats < 26; chats += 1) await program.api('PUT', `/api/profiles/${shop.Id}`, { NotifChat: chats });
    await plain.waitForFunction(() => document.querySelector('[data-alerts="history"] li span')?.textContent === 'Notifikasi Profile Warung Ayu Baru: Chat Baru'
      && document.querySelectorAll('[data-alerts="history"] li').length >= 11, null, { timeout: LIVE_MS });
    assert.equal(await plain.locator('.notice-card').count(), 4);

    const first = plain.locator('.notice-card').first();
    await first.getByRole('button').focus();
    await plain.keyboard.press('Enter');
    assert.equal(await plain.locator('.notice-card').count(), 3);
    // Focus stays within the notices rather than falling to the top of the page.
    assert.equal(await plain.evaluate(() => document.activeElement?.closest('.notice-card') !== null), true);
    await plain.getByRole('button', { name: 'Tutup semua notifikasi' }).click();
    assert.equal(await plain.locator('.notice-card').count(), 0);
    assert.ok((await history(plain)).length >= 11);
    await plain.getByRole('button', { name: 'Bersihkan riwayat' }).click();
    assert.deepEqual(await history(plain), []);
    assert.equal(await plain.locator('[data-alerts="history-empty"]').isVisible(), true);
  });

  test('the pages met no script error', () => {
    assert.deepEqual([...page.problems, ...plain.problems], []);
  });
});
