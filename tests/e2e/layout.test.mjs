// The page as a seller with 21 shops sees it on a laptop (1366×768) and on a phone (420 px): the
// shops come first, new alerts sit in a strip of their own that covers no button, go by
// themselves, fold into one line when many come together, say the numbers, and stay under an
// open dialog. Screenshots of both widths go to artifacts/ for a look by eye.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { pageSuite } from './support.mjs';

const LIVE_MS = 5000;
const FADE_LIMIT_MS = 8000 + 3000; // the page's fading time for alerts, and a margin
const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), 'artifacts');
const LAPTOP = { width: 1366, height: 768 };
const PHONE = { width: 420, height: 860 };
const TYPES = ['shopee', 'bukalapak', 'tokopedia'];
const SHOPS = Array.from({ length: 21 }, (_, i) => ({
  Name: i === 4 ? 'Toko Sumber Rejeki Makmur Jaya' : `Toko Nusantara ${String(i + 1).padStart(2, '0')}`,
  Type: TYPES[i % 3],
  Username: `penjual${i + 1}@contoh.id`,
}));

// Rows whose whole box lies inside the window.
const rowsInView = (page) => page.evaluate(() => [...document.querySelectorAll('tr[data-profile-id]')].filter((tr) => {
  const box = tr.getBoundingClientRect();
  return box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight;
}).length);

// Every button of the top bar and of the rows in view that is not the topmost thing at its centre:
// something lies over it.
const coveredButtons = (page) => page.evaluate(() => {
  const buttons = [...document.querySelectorAll('.topbar-row button, .topbar-row a, tr[data-profile-id] button')];
  return buttons.filter((button) => {
    const box = button.getBoundingClientRect();
    if (box.width === 0 || box.top < 0 || box.bottom > window.innerHeight) return false;
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return !button.contains(hit);
  }).map((button) => `${button.textContent.trim() || button.getAttribute('aria-label')} under ${document.elementFromPoint(button.getBoundingClientRect().left + 3, button.getBoundingClientRect().top + 3)?.outerHTML.slice(0, 80)}`);
});

const noticeTexts = (page) => page.locator('[data-alerts="notice-list"] .notice-card').evaluateAll((cards) => cards.map((card) => ({
  text: card.querySelector('.notice-text').textContent,
  counts: card.querySelector('.notice-counts')?.textContent ?? '',
})));

describe('page layout with 21 shops', () => {
  let program;
  let page;
  let phone;
  let ids;

  pageSuite(async (suite) => {
    program = await suite.program();
    for (const id of [1, 2, 3]) await program.api('DELETE', `/api/profiles/${id}`);
    ids = [];
    for (const shop of SHOPS) {
      const row = (await program.api('POST', '/api/profiles', shop)).json();
      await program.api('PUT', `/api/profiles/${row.Id}`, { Loggenin: 1, StoreName: `${shop.Name} Official`, Saldo: 1250000 + row.Id * 1000, NotifOrderPending: 1, NotifChat: 0, NotifComment: 2 });
      ids.push(row.Id);
    }
    page = await suite.page('/', { context: { viewport: LAPTOP } });
    phone = await suite.page('/', { context: { viewport: PHONE, isMobile: true, hasTouch: true } });
    for (const p of [page, phone]) await p.locator(`tr[data-profile-id="${ids[20]}"]`).waitFor({ timeout: LIVE_MS });
    await page.mouse.move(LAPTOP.width / 2, LAPTOP.height - 5);
  });

  test('on a laptop at least 12 shops show on the first screen, and names use the free width', async () => {
    assert.ok(await rowsInView(page) >= 12, `${await rowsInView(page)} rows in view`);
    // The long name shows whole: the name column takes what the others leave.
    const name = page.locator(`tr[data-profile-id="${ids[4]}"] [data-field="name"] .cell`);
    assert.equal(await name.evaluate((cell) => cell.scrollWidth <= cell.clientWidth), true);
    // The dashboard's figures stay in the bar, and its link leads to the full dashboard and settings.
    await page.waitForFunction(() => document.querySelector('[data-dashboard="summary"] [data-summary="total_profiles"] dd')?.textContent === '21');
    await page.getByRole('link', { name: 'Dasbor & pengaturan' }).click();
    await page.waitForFunction(() => document.activeElement?.id === 'overview-panel');
    assert.equal(await page.locator('[data-settings="form"]').isVisible(), true);
    const settings = await page.locator('[data-settings="form"]').boundingBox();
    assert.ok(settings.y < LAPTOP.height && settings.y + settings.height > 0, 'the settings are in view');
    await page.evaluate(() => window.scrollTo(0, 0));
  });

  test('on a phone the first shop is near the top and each shop is a short card', async () => {
    const first = await phone.locator('tr[data-profile-id]').first().boundingBox();
    assert.ok(first.y < 400, `first shop at ${first.y} px`);
    const heights = await phone.locator('tr[data-profile-id]').evaluateAll((rows) => rows.slice(0, 5).map((tr) => tr.getBoundingClientRect().height));
    for (const height of heights) assert.ok(height <= 110, `a card of ${height} px`);
    assert.deepEqual(await phone.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);
    // The folded tools open with one button.
    assert.equal(await phone.getByRole('button', { name: 'Impor…' }).isVisible(), false);
    await phone.getByRole('button', { name: 'Filter & alat' }).click();
    assert.equal(await phone.getByRole('button', { name: 'Impor…' }).isVisible(), true);
    await phone.getByRole('button', { name: 'Filter & alat' }).click();
  });

  test('alerts: the numbers in the text, many at once in one line, no button covered', async () => {
    // Six shops get new orders together; the first one three more.
    await program.api('PUT', `/api/profiles/${ids[0]}`, { NotifOrderPending: 3, NotifChat: 4 });
    for (const id of ids.slice(1, 6)) await program.api('PUT', `/api/profiles/${id}`, { NotifOrderPending: 2 });
    for (const p of [page, phone]) {
      await p.waitForFunction(() => document.querySelectorAll('[data-alerts="history"] li').length === 6, null, { timeout: LIVE_MS });
      const notices = await noticeTexts(p);
      assert.ok(notices.length >= 1 && notices.length <= 4);
      assert.match(notices[0].counts, /^Pesanan baru: \d+ \(\+\d+\)/);
      const summary = p.locator('[data-alerts="summary"]');
      assert.equal(await summary.textContent(), `+${6 - 1} notifikasi lain`);
      assert.equal(await summary.isVisible(), true);
    }
    const history = await page.locator('[data-alerts="history"] li').evaluateAll((items) => items.map((li) => li.textContent));
    assert.ok(history.some((line) => line.endsWith('Notifikasi Profile Toko Nusantara 01: Pesanan Baru, Chat BaruPesanan baru: 3 (+2), Chat baru: 4 (+4)')), history.join('\n'));
    assert.ok(history.some((line) => line.endsWith('Pesanan baru: 2 (+1)')));

    // The strip is one line high and nothing it shows lies over a button, on either screen.
    for (const [p, size] of [[page, LAPTOP], [phone, PHONE]]) {
      const strip = await p.locator('#alert-notices').boundingBox();
      assert.ok(strip.height <= 48, `strip ${strip.height} px high`);
      assert.ok(strip.height < size.height / 10);
      assert.deepEqual(await coveredButtons(p), []);
    }
    await mkdir(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTIFACTS, 'layout-1366x768.png') });
    await phone.screenshot({ path: join(ARTIFACTS, 'layout-420.png') });

    // Pointed at, the strip opens to show every notice, each with its numbers.
    await page.locator('#alert-notices').hover();
    const newest = page.locator('.notice-card').first();
    assert.equal(await newest.isVisible(), true);
    for (const card of await page.locator('.notice-card').all()) assert.equal(await card.locator('.notice-counts').isVisible(), true);
    await page.screenshot({ path: join(ARTIFACTS, 'layout-1366x768-alerts-open.png') });
  });

  test('an alert stays under an open dialog and its backdrop', async () => {
    await page.mouse.move(LAPTOP.width / 2, LAPTOP.height - 5);
    await program.api('PUT', `/api/profiles/${ids[7]}`, { NotifChat: 5 });
    await page.locator('.notice-card', { hasText: 'Toko Nusantara 08' }).waitFor({ timeout: LIVE_MS });
    await page.getByRole('button', { name: 'Tambah profil' }).click();
    const dialog = page.locator('[data-profiles="dialog"]');
    await dialog.waitFor();
    const card = await page.locator('.notice-card').first().boundingBox();
    const onTop = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.notice-card, .alert-notices') === null, [card.x + card.width / 2, card.y + card.height / 2]);
    assert.equal(onTop, true, 'the dialog\'s backdrop lies over the notice');
    await dialog.getByRole('button', { name: 'Batal' }).click();
  });

  test('alerts go by themselves, but not while pointed at', async () => {
    // Held: the pointer rests on the strip past the fading time.
    await page.locator('#alert-notices').hover();
    await program.api('PUT', `/api/profiles/${ids[9]}`, { NotifComment: 6 });
    await page.locator('.notice-card', { hasText: 'Toko Nusantara 10' }).waitFor({ timeout: LIVE_MS });
    await sleep(FADE_LIMIT_MS);
    assert.equal(await page.locator('.notice-card', { hasText: 'Toko Nusantara 10' }).count(), 1);
    // Let go, every notice fades; the history keeps them and nothing comes back after a reload.
    await page.mouse.move(LAPTOP.width / 2, LAPTOP.height - 5);
    await page.waitForFunction(() => document.querySelectorAll('.notice-card').length === 0, null, { timeout: FADE_LIMIT_MS });
    assert.equal(await page.locator('[data-alerts="summary"]').isHidden(), true);
    assert.ok(await page.locator('[data-alerts="history"] li').count() >= 8);
    await phone.waitForFunction(() => document.querySelectorAll('.notice-card').length === 0, null, { timeout: FADE_LIMIT_MS });
    await page.reload();
    await page.locator('#connection[data-state="open"]').waitFor();
    assert.equal(await page.locator('.notice-card').count(), 0);
  });

  test('the pages met no script error', () => {
    assert.deepEqual([...page.problems, ...phone.problems], []);
  });
});
