// A seller's first log-in, end to end: the profile opened from the page in the program's own
// browser window, the seller signing in by hand on the (loopback) seller site in that window, the
// window's cookies captured into the profile's session file, and the row turning "Masuk" on the
// check that follows. The test's hands in the window are Playwright, attached to the window's
// browser over its DevTools port; the program keeps driving it through ChromeDriver meanwhile.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { BROWSER_WINDOW_ARGS, freePort, pageSuite } from './support.mjs';
import { SESSION_COOKIE, startShopeeFake } from './shopee_fake.mjs';

const SHOPEE_ID = 1; // the default Shopee profile the program makes on its first start
const ACCOUNTS = { 'penjual@toko.id': 'rahasia-penjual' };
const WINDOW_MS = 30000; // the first open starts the driver and the browser

const row = (page, id) => page.locator(`tr[data-profile-id="${id}"]`);
const state = (page, id) => row(page, id).locator('[data-field="state"]');

// The program's window as a tab the test can type into, once it shows `origin`.
async function windowTab(window, origin) {
  const end = Date.now() + WINDOW_MS;
  for (;;) {
    const tab = window.contexts().flatMap((context) => context.pages()).find((p) => p.url().startsWith(origin));
    if (tab) return tab;
    if (Date.now() > end) throw new Error(`no window tab showed ${origin}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

describe('logging in by hand in the program\'s window', () => {
  let shopee;
  let program;
  let page;
  let window;

  pageSuite(async (suite) => {
    shopee = suite.fake(await startShopeeFake({ accounts: ACCOUNTS }));
    const devtools = await freePort();
    program = await suite.program({
      browser: true,
      env: {
        KIOSDECK_SHOPEE_SELLER_ORIGIN: shopee.origin,
        KIOSDECK_CHROME_EXTRA_ARGS: `${BROWSER_WINDOW_ARGS} --remote-debugging-port=${devtools}`,
      },
    });
    program.devtools = devtools;
    assert.equal((await program.api('GET', '/api/profile/999/switch_profile')).status, 200, 'the switch route answers');
    page = await suite.page();
    // Leaves the program's browser running: only the DevTools connection ends here.
    suite.atEnd(async () => {
      if (window) await window.close();
    });
    await row(page, SHOPEE_ID).waitFor();
  });

  test('open from the page, sign in in the window, and the next check shows "Masuk"', async () => {
    assert.notEqual((await state(page, SHOPEE_ID).textContent()).trim(), 'Masuk');

    await row(page, SHOPEE_ID).getByRole('button', { name: 'Buka Profile #1 di browser' }).click();
    await page.locator('tr.in-window[data-profile-id="1"]').waitFor({ timeout: WINDOW_MS });

    // The window shows the seller site's sign-in form; the seller fills it in.
    window = await chromium.connectOverCDP(`http://127.0.0.1:${program.devtools}`, { timeout: WINDOW_MS });
    const tab = await windowTab(window, shopee.origin);
    const form = tab.locator('form.signin-form');
    await form.waitFor({ timeout: WINDOW_MS });
    await form.locator('input[name="username"]').fill('penjual@toko.id');
    await form.locator('input[name="password"]').fill('rahasia-penjual');
    await form.getByRole('button', { name: 'Log in' }).click();
    await tab.locator('.account-info', { hasText: 'tokomaju' }).waitFor({ timeout: WINDOW_MS });
    assert.deepEqual(shopee.logins.map(({ username, password }) => [username, password]), [['penjual@toko.id', 'rahasia-penjual']]);

    // Within a tick or two of capture, the profile's session file holds the window's new cookie.
    const end = Date.now() + 15000;
    for (;;) {
      const cookies = await program.api('GET', `/api/profile/${SHOPEE_ID}/print_cookies`);
      if (cookies.status === 200 && cookies.text.includes(SESSION_COOKIE.name)) break;
      if (Date.now() > end) assert.fail(`the session file never held the log-in: ${cookies.text}`);
      await new Promise((done) => setTimeout(done, 250));
    }

    // The seller asks for a check now: the row turns "Masuk", filled in from the seller centre.
    await row(page, SHOPEE_ID).getByRole('button', { name: /^Aksi lain/ }).click();
    await page.getByRole('menuitem', { name: 'Cek sekarang', exact: true }).click();
    await state(page, SHOPEE_ID).filter({ hasText: /^\s*Masuk\s*$/ }).waitFor({ timeout: 20000 });
    await row(page, SHOPEE_ID).locator('[data-field="store"]').filter({ hasText: 'Toko Maju Jaya' }).waitFor({ timeout: 10000 });
    assert.equal((await program.api('GET', `/api/profiles/${SHOPEE_ID}`)).json().Loggenin, 1);
  });

  test('the page met no script error', () => {
    assert.deepEqual(page.problems, []);
  });
});
