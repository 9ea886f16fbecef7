// What the page says when something is wrong: the program stopped (every live state greyed, a
// quick return once it is back, the failures of that time cleared), a browser driver that is
// missing, and a password the program cannot keep. Each failure says what to do next.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmod, mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { CHROMIUM, pageSuite } from './support.mjs';
import { startDriverSource } from './driver_source.mjs';

const LIVE_MS = 5000;
const RETURN_MS = 6000; // the page tries again every few seconds at most
const LAPTOP = { width: 1366, height: 768 };

const opacity = (page, selector) => page.locator(selector).first().evaluate((el) => Number(getComputedStyle(el).opacity));

describe('the program goes away and comes back', () => {
  let program;
  let page;

  pageSuite(async (suite) => {
    program = await suite.program();
    page = await suite.page('/', { context: { viewport: LAPTOP } });
    await page.locator('tr[data-profile-id="3"]').waitFor();
    await program.api('GET', '/api/bot/start');
    await page.locator('[data-bot="control"][data-bot-state="running"]').waitFor({ timeout: LIVE_MS });
  });

  test('while it is away no live state shows as current', async () => {
    for (const selector of ['.bot-state', '.summary', '.window-status', '.totals']) assert.equal(await opacity(page, selector), 1, selector);
    assert.equal(await program.halt(), 0);
    await page.locator('body[data-connection="away"]').waitFor({ timeout: LIVE_MS });
    // The bot ended with the program: "Berjalan" would be a guess.
    assert.equal(await page.locator('[data-bot="state"]').textContent(), 'Tidak diketahui — program tidak tersambung');
    assert.equal(await page.locator('[data-bot="toggle"]').isDisabled(), true);
    for (const selector of ['.bot-state', '.summary', '.window-status', '.totals']) assert.ok(await opacity(page, selector) < 1, `${selector} greyed`);
    const dot = await page.locator('.bot-state .dot').evaluate((el) => getComputedStyle(el).backgroundColor);
    assert.notEqual(dot, 'rgb(47, 158, 68)', 'no green dot');

    // Requests made meanwhile fail with the reason and what to do.
    await page.getByRole('link', { name: 'Dasbor & pengaturan' }).click();
    await page.locator('[data-dashboard="reload"]').click();
    const dashboardError = page.locator('[data-dashboard="error"]');
    await dashboardError.waitFor();
    assert.equal(await dashboardError.textContent(), 'Gagal memuat dasbor: tidak tersambung ke program');
    await page.locator('[data-settings="parallel"]').fill('9');
    await page.locator('[data-settings="form"]').getByRole('button', { name: 'Simpan' }).click();
    await page.locator('[data-settings="status"]', { hasText: 'tidak tersambung ke program' }).waitFor({ timeout: LIVE_MS });
  });

  test('the tab looked at again tries at once, without waiting out the pause', async () => {
    const attempts = [];
    page.on('websocket', () => attempts.push(Date.now()));
    // Wait for a pause of at least two seconds before the next try.
    await page.waitForFunction(() => /dalam ([2-9]|\d\d) detik$/.test(document.getElementById('connection-text').textContent), null, { timeout: 15000 });
    const before = attempts.length;
    const asked = Date.now();
    await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    const end = Date.now() + 1000;
    while (attempts.length === before && Date.now() < end) await new Promise((done) => setTimeout(done, 20));
    assert.ok(attempts.length > before, 'a new attempt');
    assert.ok(attempts[before] - asked < 400, `${attempts[before] - asked} ms`);
  });

  test('back within seconds of the restart, with the true state and without the old failures', async () => {
    await program.resume();
    const back = Date.now();
    await page.locator('#connection[data-state="open"]').waitFor({ timeout: RETURN_MS });
    assert.ok(Date.now() - back <= RETURN_MS);
    await page.locator('[data-bot="control"][data-bot-state="stopped"]').waitFor({ timeout: LIVE_MS });
    assert.equal(await page.locator('[data-bot="state"]').textContent(), 'Berhenti');
    assert.equal(await page.locator('body').getAttribute('data-connection'), 'open');
    assert.equal(await page.locator('[data-dashboard="error"]').isHidden(), true);
    assert.equal(await page.locator('[data-settings="status"]').isHidden(), true);
    assert.equal(await page.locator('text=tidak tersambung ke program').count(), 0);
    for (const selector of ['.bot-state', '.summary', '.window-status', '.totals']) assert.equal(await opacity(page, selector), 1, selector);
  });

  test('the page met no script error', () => {
    // The failed attempts while the program was away are the browser's own console lines.
    const own = page.problems.filter((line) => !/WebSocket connection to .* failed|net::ERR_CONNECTION_REFUSED/.test(line));
    assert.deepEqual(own, []);
  });
});

describe('failures with a next step', () => {
  let program;
  let page;

  pageSuite(async (suite) => {
    program = await suite.program(); // no driver in its driver folder
    page = await suite.page('/', { context: { viewport: LAPTOP } });
    await page.locator('tr[data-profile-id="1"]').waitFor();
  });

  test('opening a shop without a driver explains it and leads to the Browser section', async () => {
    await page.locator('tr[data-profile-id="1"]').getByRole('button', { name: /^Buka / }).click();
    const card = page.locator('.notice-card', { hasText: 'Error chromedriver.' });
    await card.waitFor({ timeout: 30000 });
    // The program's words stay; the explanation and the way to fix it stand beside them.
    assert.match(await card.locator('.notice-text').textContent(), /Error chromedriver\.$/);
    assert.match(await card.locator('.error-help').textContent(), /Chromedriver tidak ada atau tidak bisa dijalankan/);
    const link = card.getByRole('link', { name: 'Buka bagian Browser' });
    assert.equal(await link.isVisible(), true);
    await link.click();
    await page.waitForFunction(() => document.activeElement?.id === 'driver-panel');
    const section = await page.locator('#driver-panel').boundingBox();
    assert.ok(section.y >= 0 && section.y < LAPTOP.height, `the Browser section at ${section.y}`);
    // There the section says the driver is missing and what to press.
    await page.locator('[data-driver="panel"][data-driver-state="ready"]').waitFor({ timeout: 30000 });
    assert.equal(await page.locator('[data-driver="driver"]').textContent(), 'tidak ditemukan');
    assert.match(await page.locator('[data-driver="missing"]').textContent(), /Tekan "Perbarui chromedriver"/);
    assert.equal(await page.locator('[data-driver="missing"]').isVisible(), true);
  });

  test('a password the program cannot keep: the seller learns the way out and takes it in one click', async () => {
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.getByRole('button', { name: 'Tambah profil' }).click();
    const dialog = page.locator('[data-profiles="dialog"]');
    await dialog.getByLabel('Nama profil').fill('Toko Bintang');
    await dialog.getByLabel('Kata sandi').fill('sandi★');
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    const error = dialog.locator('[data-profiles="form-error"]');
    await error.waitFor();
    assert.match(await error.textContent(), /Kata sandi di marketplace tidak perlu diganti/);
    await error.getByRole('button', { name: 'Kosongkan kata sandi' }).click();
    assert.equal(await dialog.getByLabel('Kata sandi').inputValue(), '');
    assert.equal(await dialog.getByLabel('Kata sandi').evaluate((el) => el === document.activeElement), true);
    assert.equal(await error.isHidden(), true);
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    await dialog.waitFor({ state: 'hidden' });
    await page.locator('tr[data-profile-id]', { hasText: 'Toko Bintang' }).waitFor({ timeout: LIVE_MS });
  });

  test('the page met no script error', () => {
    assert.deepEqual(page.problems, []);
  });
});

describe('a driver update that fails', () => {
  let source;
  let program;
  let page;

  pageSuite(async (suite) => {
    const { stdout } = await promisify(execFile)(CHROMIUM, ['--version']);
    const major = /Chrom(?:e|ium) (\d+)\./.exec(stdout)[1];
    // The index lists the browser's release, but the storage has no archive for it.
    source = suite.fake(await startDriverSource({ versions: [`${major}.0.1.2`], archives: {} }));
    program = await suite.program({ env: source.env });
    await mkdir(join(program.work, 'driver'), { recursive: true });
    const driver = join(program.work, 'driver', 'chromedriver');
    await writeFile(driver, "#!/bin/sh\necho 'ChromeDriver 92.0.4515.43 (test)'\n");
    await chmod(driver, 0o755);
    page = await suite.page('/', { context: { viewport: LAPTOP } });
  });

  test('says why beside the program\'s words, and what to do', async () => {
    const section = page.locator('[data-driver="panel"]');
    await section.scrollIntoViewIfNeeded();
    await page.locator('[data-driver="panel"][data-driver-state="ready"]').waitFor({ timeout: 30000 });
    // The program's answer names the reason next to its one message for every failure.
    const answer = (await program.api('PUT', '/api/setting_chromedriver')).json();
    assert.deepEqual(answer, { success: false, message: 'Gagal update chromedriver.', reason: 'download_failed' });

    await section.getByRole('button', { name: 'Perbarui chromedriver' }).click();
    const message = section.locator('[data-driver="message"]');
    await page.waitForFunction(() => document.querySelector('[data-driver="message"]')?.textContent.startsWith('Gagal update chromedriver.'), null, { timeout: 30000 });
    assert.match(await message.locator('.error-help').textContent(), /^Unduhan chromedriver terputus, atau filenya tidak bisa disimpan/);
    assert.equal(await message.isVisible(), true);
    assert.deepEqual(page.problems, []);
  });
});
