// The bot as a seller runs it from the page: sound off, start, the Shopee profile filled in from
// the seller centre (a loopback fake reached through the profile's enciphered session file), a
// new order turning into a notice and new totals on a later pass, stop, and the bot's settings
// saved from the page and read back by the API and by a reloaded page.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { pageSuite } from './support.mjs';
import { SESSION_COOKIE, startShopeeFake } from './shopee_fake.mjs';
import { writeSessionFile } from './session_file.mjs';

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), 'artifacts');
// A pass comes every 3 s and the dashboard reloads 1.5 s after the last change of a burst; a
// loaded machine gets a few passes' worth of slack.
const PASS_MS = 20000;
const SHOPEE_ID = 1; // the default Shopee profile the program makes on its first start

const cell = (id, field) => `tr[data-profile-id="${id}"] [data-field="${field}"]`;
const total = (key) => `[data-total="${key}"] dd`;
const SETTINGS_STATUS = '[data-settings="status"]';
const history = (page) => page.locator('[data-alerts="history"] li span').allTextContents();
const notices = (page) => page.locator('[data-alerts="notice-list"] .notice-text').allTextContents();
const textOf = (page, selector) => page.locator(selector).textContent();

// Rows and totals are redrawn by live messages, so the wait reads the selector afresh each time.
async function waitForText(page, selector, text, timeout = PASS_MS) {
  try {
    await page.waitForFunction(([sel, want]) => document.querySelector(sel)?.textContent === want, [selector, text], { timeout });
  } catch (error) {
    const shown = await page.evaluate((sel) => document.querySelector(sel)?.textContent, selector);
    throw new Error(`${selector}: wanted "${text}", shown "${shown}"\n${error.message}`);
  }
}

describe('bot from the page', () => {
  let shopee;
  let program;
  let page;

  const settingsForm = () => page.locator('[data-settings="form"]');
  const parallelInput = () => settingsForm().getByLabel('Pemeriksaan paralel');
  const soundBox = () => settingsForm().getByLabel('Bunyikan suara notifikasi');
  const control = () => page.locator('[data-bot="control"]');
  const toggle = () => page.locator('[data-bot="toggle"]');
  const botShows = (state) => page.locator(`[data-bot="control"][data-bot-state="${state}"]`).waitFor({ timeout: 5000 });

  // The control shows the state the program reports, in its words and its pressed state.
  async function controlAgreesWithProgram(running) {
    await botShows(running ? 'running' : 'stopped');
    assert.equal(await toggle().textContent(), running ? 'Hentikan bot' : 'Mulai bot');
    assert.equal(await toggle().getAttribute('aria-pressed'), String(running));
    assert.equal(await control().locator('[data-bot="state"]').textContent(), running ? 'Berjalan' : 'Berhenti');
    assert.deepEqual((await program.api('GET', '/api/bot/status')).json(), { success: true, bot_is_running: running });
  }

  async function saveSettings({ parallel, sound }) {
    await parallelInput().fill(String(parallel));
    await soundBox().setChecked(sound);
    await settingsForm().getByRole('button', { name: 'Simpan' }).click();
  }

  pageSuite(async (suite) => {
    shopee = suite.fake(await startShopeeFake());
    program = await suite.program({ env: { KIOSDECK_SHOPEE_SELLER_ORIGIN: shopee.origin } });
    // As the browser left it after the seller logged in; the other default profiles were never opened.
    await writeSessionFile(program.data, SHOPEE_ID, [SESSION_COOKIE]);
    page = await suite.page();
    await page.locator(`tr[data-profile-id="${SHOPEE_ID}"]`).waitFor();
  });

  test('the sound is switched off from the page before the bot runs', async () => {
    await page.waitForFunction(() => document.querySelector('[data-settings="parallel"]').value === '5');
    assert.equal(await soundBox().isChecked(), true, 'a new install sounds its alerts');
    await botShows('stopped');
    assert.equal(await toggle().textContent(), 'Mulai bot');

    // Three checks at a time: every pass takes all the default profiles, the Shopee one included.
    await saveSettings({ parallel: 3, sound: false });
    await waitForText(page, SETTINGS_STATUS, 'Pengaturan disimpan.', 5000);
    const stored = (await program.api('GET', '/api/settings?keys=bot_multiple_process&keys=notification_enable')).json();
    assert.deepEqual(stored, { success: true, settings: { bot_multiple_process: 3, notification_enable: false } });
  });

  test('started from the page, the bot fills the Shopee row from the seller centre', async () => {
    await toggle().click();
    await controlAgreesWithProgram(true);

    await waitForText(page, cell(SHOPEE_ID, 'state'), 'Masuk');
    await waitForText(page, cell(SHOPEE_ID, 'store'), 'Toko Maju Jaya');
    assert.equal(await textOf(page, cell(SHOPEE_ID, 'saldo')), 'Rp 150.000');
    assert.equal(await textOf(page, cell(SHOPEE_ID, 'orders')), '4');
    assert.equal(await textOf(page, cell(SHOPEE_ID, 'chats')), '7');
    assert.equal(await textOf(page, cell(SHOPEE_ID, 'discussions')), '0');
    // Profiles without a session were checked too, and read as not logged in.
    for (const id of [2, 3]) await waitForText(page, cell(id, 'state'), 'Belum masuk');

    // From nothing to four orders and seven chats is itself news, as the program's sound says.
    await page.waitForFunction(() => document.querySelectorAll('[data-alerts="history"] li').length >= 1, null, { timeout: PASS_MS });
    assert.deepEqual(await history(page), ['Notifikasi Profile Profile #1: Pesanan Baru, Chat Baru']);

    await waitForText(page, total('total_Saldo'), 'Rp 150.000');
    assert.equal(await textOf(page, total('total_NotifOrderPending')), '4');
    assert.equal(await textOf(page, total('total_NotifChat')), '7');
    assert.equal(await textOf(page, total('total_profiles_shopee')), '1');
  });

  test('a new order at the marketplace shows in a notice and the totals on a later pass', async () => {
    const checksBefore = shopee.requests.filter((r) => r.path === '/api/v2/login/').length;
    shopee.seller.toShip = 6;
    shopee.seller.unread = 3; // fewer chats: no news, only a smaller total
    shopee.seller.balance = 275500;

    await waitForText(page, cell(SHOPEE_ID, 'orders'), '6');
    await page.waitForFunction(() => document.querySelectorAll('[data-alerts="history"] li').length === 2, null, { timeout: PASS_MS });
    assert.equal((await history(page))[0], 'Notifikasi Profile Profile #1: Pesanan Baru');
    assert.equal((await notices(page))[0], 'Notifikasi Profile Profile #1: Pesanan Baru');
    await waitForText(page, cell(SHOPEE_ID, 'chats'), '3');
    await waitForText(page, cell(SHOPEE_ID, 'saldo'), 'Rp 275.500');

    await waitForText(page, total('total_NotifOrderPending'), '6');
    await waitForText(page, total('total_NotifChat'), '3');
    await waitForText(page, total('total_Saldo'), 'Rp 275.500');
    assert.ok(shopee.requests.filter((r) => r.path === '/api/v2/login/').length > checksBefore);
    // Only the rise made news; the falling chats did not.
    assert.equal((await history(page)).length, 2);

    await mkdir(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTIFACTS, 'bot-main-screen.png'), fullPage: true });
  });

  test('stopped from the page, the bot stays stopped; settings saved from the page hold after a reload', async () => {
    await toggle().click();
    await controlAgreesWithProgram(false);
    // A pass under way when the stop came still ends; after that the seller centre hears nothing.
    await shopee.quiet(1000);
    const heard = shopee.requests.length;
    const quietSince = Date.now();

    // A count out of range is refused on the page and nothing is stored.
    await parallelInput().fill('51');
    await settingsForm().getByRole('button', { name: 'Simpan' }).click();
    await waitForText(page, SETTINGS_STATUS, 'Jumlah pemeriksaan paralel harus bilangan bulat 1 sampai 50.', 5000);
    assert.equal(await parallelInput().getAttribute('aria-invalid'), 'true');
    assert.equal((await program.api('GET', '/api/settings?keys=bot_multiple_process')).json().settings.bot_multiple_process, 3);

    await saveSettings({ parallel: 7, sound: true });
    await waitForText(page, SETTINGS_STATUS, 'Pengaturan disimpan.', 5000);
    assert.equal(await parallelInput().getAttribute('aria-invalid'), 'false');
    const stored = (await program.api('GET', '/api/settings?keys=bot_multiple_process&keys=notification_enable')).json();
    assert.deepEqual(stored, { success: true, settings: { bot_multiple_process: 7, notification_enable: true } });
    // A new count while stopped restarts nothing.
    assert.deepEqual((await program.api('GET', '/api/bot/status')).json(), { success: true, bot_is_running: false });

    await page.reload();
    await page.locator('#connection[data-state="open"]').waitFor({ timeout: 15000 });
    await page.waitForFunction(() => document.querySelector('[data-settings="parallel"]').value === '7', null, { timeout: 5000 });
    assert.equal(await soundBox().isChecked(), true);
    await botShows('stopped');
    assert.equal(await toggle().textContent(), 'Mulai bot');
    // The stored state of the refreshed profile is what the reloaded page lists.
    assert.equal(await textOf(page, cell(SHOPEE_ID, 'orders')), '6');
    assert.equal(await textOf(page, cell(SHOPEE_ID, 'store')), 'Toko Maju Jaya');

    // Longer than the pause between passes: a bot still looping would have called by now.
    const left = quietSince + 4000 - Date.now();
    if (left > 0) await sleep(left);
    assert.equal(shopee.requests.length, heard, 'no check after the stop');
    assert.deepEqual(page.problems, []);
  });

  test('browser storage kept apart is switched on from the bot settings and holds after a reload', async () => {
    const isolationBox = () => settingsForm().getByLabel('Pisahkan data browser tiap profil');
    await page.reload();
    await page.waitForFunction(() => document.querySelector('[data-settings="parallel"]').value !== '');
    assert.equal(await isolationBox().isChecked(), false, 'off on a new install: the window behaves as before');
    await isolationBox().setChecked(true);
    await settingsForm().getByRole('button', { name: 'Simpan' }).click();
    await waitForText(page, SETTINGS_STATUS, 'Pengaturan disimpan.', 5000);
    const stored = (await program.api('GET', '/api/settings?keys=browser_isolation')).json();
    assert.deepEqual(stored, { success: true, settings: { browser_isolation: true } });
    await page.reload();
    await page.waitForFunction(() => document.querySelector('[data-settings="isolation"]').checked === true);
  });
});
