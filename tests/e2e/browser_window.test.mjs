// The browser window's commands from the page, against the real program: open in browser, check
// now, the cookie viewer and the marker of the profile the window shows. Opening a real window
// needs the program's browser support; the cases that need only the command routes run once the
// program has them (before that the page must still tell a failure, which is checked too).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from './support.mjs';
import { writeSessionFile } from './session_file.mjs';
import { startShopeeFake } from './shopee_fake.mjs';

const LIVE_MS = 5000;

const row = (page, id) => page.locator(`tr[data-profile-id="${id}"]`);
const cell = (page, id, field) => row(page, id).locator(`[data-field="${field}"]`);
const notices = (page) => page.locator('[data-alerts="notice-list"] .notice-card.error .notice-text');

async function rowAction(page, id, name) {
  await row(page, id).getByRole('button', { name: /^Aksi lain/ }).click();
  await page.getByRole('menuitem', { name, exact: true }).click();
}

describe('browser window commands', () => {
  let program;
  let page;

  pageSuite(async (suite) => {
    program = await suite.program();
    // A profile that does not exist answers "ID Not Found!" on the command route.
    const probe = await program.api('GET', '/api/profile/999/print_cookies');
    assert.equal(probe.status, 200, 'the profile command route answers');
    await program.api('PUT', '/api/profiles/3', { IsActive: 0 });
    page = await suite.page();
    await row(page, 3).waitFor();
  });

  test('a window that cannot show the profile is told in a notice, with the program\'s reason', async () => {
    await row(page, 3).getByRole('button', { name: 'Buka Profile #3 di browser' }).click();
    const reason = 'Profile tidak aktif!';
    await notices(page).filter({ hasText: reason }).waitFor({ timeout: LIVE_MS });
    assert.equal(await notices(page).first().textContent(), `Gagal membuka Profile #3 di browser: ${reason}`);
    // No row claims the window.
    assert.equal(await page.locator('tr.in-window').count(), 0);
    await page.getByRole('button', { name: /^Tutup: Gagal membuka/ }).first().click();
  });

  test('the marker follows what the program says the window shows', async () => {
    const status = await program.api('GET', '/api/system/main_process_status');
    assert.equal(status.status, 200);
    assert.ok(status.text.includes('active_profile'), status.text);
    assert.equal(await page.locator('[data-window="status"]').textContent(), 'Jendela browser belum menampilkan profil.');
    assert.equal(await page.locator('tr.in-window').count(), 0);
  });

  test('check now updates the row in place from the answer', async () => {
    assert.equal(await cell(page, 1, 'lastcheck').textContent(), 'belum pernah');
    await page.evaluate(() => { document.querySelector('tr[data-profile-id="1"]').kept = true; });
    await rowAction(page, 1, 'Cek sekarang');
    // No session file yet: the check says so and still stamps the row.
    await page.locator('[data-profiles="status"]', { hasText: 'Profile belum pernah dibuka.' }).waitFor({ timeout: LIVE_MS });
    await page.waitForFunction(() => document.querySelector('tr[data-profile-id="1"] [data-field="lastcheck"]')?.textContent !== 'belum pernah', null, { timeout: LIVE_MS });
    assert.equal(await row(page, 1).evaluate((tr) => tr.kept === true), true, 'the same row, patched');
    assert.equal(await cell(page, 1, 'state').textContent(), 'Belum masuk');
  });

  test('the cookie viewer lists the saved session and shows a value only when asked', async () => {
    const expiry = Date.UTC(2030, 0, 15, 3, 0, 0) / 1000;
    await writeSessionFile(program.data, 2, [
      { domain: '.bukalapak.com', name: 'session_id', path: '/', value: 'rahasia-sesi-123', secure: true, httpOnly: true, expiry },
      { domain: 'accounts.bukalapak.com', name: 'visitor', path: '/login', value: 'tamu-456', secure: false, httpOnly: false },
    ]);
    const logged = [];
    page.on('console', (message) => logged.push(message.text()));
    await rowAction(page, 2, 'Lihat cookie');
    const dialog = page.locator('[data-cookies="dialog"]');
    await dialog.waitFor();
    const rows = await dialog.locator('tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    const localExpiry = await page.evaluate((s) => new Intl.DateTimeFormat('id-ID', { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(s * 1000)), expiry);
    assert.deepEqual(rows, [
      ['session_id', '.bukalapak.com', '/', localExpiry, 'Ya', 'Ya', 'Tampilkan'],
      ['visitor', 'accounts.bukalapak.com', '/login', 'Sesi', 'Tidak', 'Tidak', 'Tampilkan'],
    ]);
    assert.ok(!(await page.content()).includes('rahasia-sesi-123'), 'values stay off the page until asked');
    await dialog.getByRole('button', { name: 'Tampilkan nilai session_id' }).click();
    assert.equal(await dialog.locator('tbody tr').first().locator('code').textContent(), 'rahasia-sesi-123');
    assert.ok(!(await page.content()).includes('tamu-456'), 'only the value asked for');
    await dialog.getByRole('button', { name: 'Tutup' }).click();
    await dialog.waitFor({ state: 'hidden' });
    assert.ok(!(await page.content()).includes('rahasia-sesi-123'), 'gone once the viewer is closed');
    assert.ok(logged.every((text) => !text.includes('rahasia')), 'never written to the console');

    // A profile without a session file: the program's reason, in a notice.
    await rowAction(page, 1, 'Lihat cookie');
    await notices(page).filter({ hasText: 'Cookie file not found' }).waitFor({ timeout: LIVE_MS });
  });

  test('the page met no script error', () => {
    // A 404 answer of a missing route shows in the console as a failed resource; that is the case
    // told in the notice above, not a fault of the page.
    assert.deepEqual(page.problems.filter((p) => !p.includes('404')), []);
  });
});

describe('the profile the browser window shows', () => {
  let program;
  let pageA;
  let pageB;
  let shopee;
  const WINDOW_MS = 30000; // the first switch starts the driver and the browser

  pageSuite(async (suite) => {
    // The window opens the seller site of the profile: a loopback one.
    shopee = suite.fake(await startShopeeFake());
    program = await suite.program({ browser: true, env: { KIOSDECK_SHOPEE_SELLER_ORIGIN: shopee.origin } });
    await program.api('POST', '/api/profiles', { Name: 'Toko Kedua', Type: 'shopee' });
    const status = await program.api('GET', '/api/system/main_process_status');
    assert.equal(status.status, 200);
    assert.ok(status.text.includes('active_profile'), status.text);
    assert.equal((await program.api('GET', '/api/profile/999/switch_profile')).status, 200, 'the switch route answers');
    pageA = await suite.page();
    pageB = await suite.page();
    await row(pageA, 4).waitFor();
    await row(pageB, 4).waitFor();
  });

  const marked = (page, id) => page.waitForFunction((key) => {
    const rows = [...document.querySelectorAll('tr.in-window')].map((tr) => tr.dataset.profileId);
    return rows.length === 1 && rows[0] === key;
  }, String(id), { timeout: WINDOW_MS });

  test('a profile opened from one page is marked on every page, and after a reload', async () => {
    await row(pageA, 1).getByRole('button', { name: 'Buka Profile #1 di browser' }).click();
    await marked(pageA, 1);
    assert.equal(await pageA.locator('[data-window="status"]').textContent(), 'Jendela browser menampilkan: Profile #1');
    assert.equal(await row(pageA, 1).getByRole('button', { name: /^Buka / }).getAttribute('aria-current'), 'true');
    // The other page learns of it without a live message.
    await marked(pageB, 1);

    await pageA.reload();
    await pageA.locator('#connection[data-state="open"]').waitFor();
    await marked(pageA, 1);

    // Switched from the other page: this one follows.
    await row(pageB, 4).getByRole('button', { name: 'Buka Toko Kedua di browser' }).click();
    await marked(pageB, 4);
    await pageB.locator('[data-profiles="status"]', { hasText: 'Toko Kedua dibuka di jendela browser.' }).waitFor();
    await marked(pageA, 4);
    assert.equal(await pageA.locator('[data-window="status"]').textContent(), 'Jendela browser menampilkan: Toko Kedua');
    const status = (await program.api('GET', '/api/system/main_process_status')).json();
    assert.equal(status.data.active_profile.Id, 4);
  });

  test('the pages met no script error', () => {
    assert.deepEqual([...pageA.problems, ...pageB.problems], []);
  });
});
