// The rows say what happens to their shop: why a shop is not logged in, pausing shops for the bot
// (from the row menu, the edit form and the selection), an automatic log-in that asks first, can be
// stopped and tells each row how it went, and "check now" answered on the row the seller clicked.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from './support.mjs';
import { SESSION_COOKIE, startShopeeFake } from './shopee_fake.mjs';
import { writeSessionFile } from './session_file.mjs';

const LIVE_MS = 10000;
const JOB_MS = 90000; // the first job opens the driver and the browser

const row = (page, id) => page.locator(`tr[data-profile-id="${id}"]`);
const cell = (page, id, field) => row(page, id).locator(`td[data-field="${field}"]`);
const note = (page, id) => row(page, id).locator('[data-row-note]');
const group = (page) => page.getByRole('group', { name: 'Login otomatis' });

// The row where a seller would click it: in the middle of the window.
const bringIntoSight = (page, id) => row(page, id).evaluate((el) => el.scrollIntoView({ block: 'center' }));

async function rowAction(page, id, name) {
  await row(page, id).getByRole('button', { name: /^Aksi lain/ }).click();
  await page.getByRole('menuitem', { name, exact: true }).click();
}

// The short reason the style sheet draws after the status badge.
const reasonShown = (page, id) => cell(page, id, 'state').locator('.cell')
  .evaluate((el) => getComputedStyle(el, '::after').content);

describe('rows that say why, and shops paused for the bot', () => {
  let shopee;
  let program;
  let page;
  const ids = {};

  pageSuite(async (suite) => {
    shopee = suite.fake(await startShopeeFake());
    program = await suite.program({ env: { KIOSDECK_SHOPEE_SELLER_ORIGIN: shopee.origin } });
    const add = async (name, fields = {}) => (await program.api('POST', '/api/profiles', { Name: name, Type: 'shopee', ...fields })).json().Id;
    // Enough rows that the last ones start below the fold.
    for (let i = 0; i < 30; i += 1) await add(`Isi ${i}`);
    ids.refused = await add('Toko Ditolak');
    ids.healthy = await add('Toko Sehat');
    ids.never = await add('Toko Baru');
    // A session the seller centre does not accept, and one it does.
    await writeSessionFile(program.data, ids.refused, [{ ...SESSION_COOKIE, value: 'kedaluwarsa' }]);
    await writeSessionFile(program.data, ids.healthy, [SESSION_COOKIE]);
    page = await suite.page();
    await row(page, ids.never).waitFor({ state: 'attached' });
  });

  test('"check now" on a lower row shows its progress and result on that row, in sight, with the reason', async () => {
    const cases = [
      { id: () => ids.refused, result: 'Dicek: belum masuk.', reason: 'refused', words: /kedaluwarsa\/ditolak/, title: /kedaluwarsa atau ditolak/ },
      { id: () => ids.never, result: 'Gagal: Profile belum pernah dibuka.', reason: 'never_opened', words: /belum pernah login di sini/, title: /Belum pernah login di sini/ },
      { id: () => ids.healthy, result: 'Dicek: masuk.', reason: null },
    ];
    for (const c of cases) {
      const id = c.id();
      await bringIntoSight(page, id);
      const hold = shopee.hold('/api/v2/login/');
      await rowAction(page, id, 'Cek sekarang');
      if (id !== ids.never) {
        await note(page, id).filter({ hasText: 'Mengecek…' }).waitFor({ timeout: LIVE_MS });
        await hold.reached;
      }
      hold.release();
      await note(page, id).filter({ hasText: c.result }).waitFor({ timeout: LIVE_MS });
      // In sight: within the window, not at the top of the page.
      const box = await note(page, id).boundingBox();
      const viewport = page.viewportSize();
      assert.ok(box && box.y >= 0 && box.y + box.height <= viewport.height && box.width > 0, JSON.stringify(box));
      const rowBox = await row(page, id).boundingBox();
      assert.ok(box.y >= rowBox.y && box.y + box.height <= rowBox.y + rowBox.height, 'the line stands on its row');
      if (c.reason) {
        await page.waitForFunction(([rid, reason]) => document.querySelector(`tr[data-profile-id="${rid}"] td[data-field="state"]`)?.dataset.reason === reason, [id, c.reason], { timeout: LIVE_MS });
        assert.match(await reasonShown(page, id), c.words);
        assert.match(await cell(page, id, 'state').getAttribute('title'), c.title);
        await cell(page, id, 'state').locator('.badge', { hasText: 'Belum masuk' }).waitFor({ timeout: LIVE_MS });
      } else {
        await cell(page, id, 'state').locator('.badge', { hasText: /^Masuk$/ }).waitFor({ timeout: LIVE_MS });
        assert.equal(await cell(page, id, 'state').getAttribute('data-reason'), null);
      }
    }
  });

  test('a newer line on a row replaces the older one', async () => {
    await row(page, ids.healthy).scrollIntoViewIfNeeded();
    await rowAction(page, ids.healthy, 'Cek sekarang');
    await note(page, ids.healthy).filter({ hasText: 'Dicek: masuk.' }).waitFor({ timeout: LIVE_MS });
    await rowAction(page, ids.healthy, 'Nonaktifkan');
    await note(page, ids.healthy).filter({ hasText: 'Dinonaktifkan' }).waitFor({ timeout: LIVE_MS });
    assert.equal(await row(page, ids.healthy).locator('[data-row-note]').count(), 1);
    assert.doesNotMatch(await note(page, ids.healthy).textContent(), /Dicek/);
    await rowAction(page, ids.healthy, 'Aktifkan');
    await cell(page, ids.healthy, 'active').filter({ hasText: 'Ya' }).waitFor({ state: 'attached', timeout: LIVE_MS });
  });

  test('a saved new profile is brought into view and marked', async () => {
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.getByRole('button', { name: 'Tambah profil' }).click();
    const dialog = page.locator('[data-profiles="dialog"]');
    await dialog.getByLabel('Nama profil').fill('Zz Toko Terakhir');
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    const added = page.locator('tr[data-profile-id]', { hasText: 'Zz Toko Terakhir' });
    await added.locator('[data-row-note]', { hasText: 'Profil baru disimpan.' }).waitFor({ timeout: LIVE_MS });
    assert.match(await added.getAttribute('class'), /just-added/);
    const box = await added.boundingBox();
    assert.ok(box && box.y >= 0 && box.y + box.height <= page.viewportSize().height, JSON.stringify(box));
  });

  test('shops are paused from the row menu, the edit form and the selection, and the bot skips them', async () => {
    const active = (id) => cell(page, id, 'active');
    const stored = async (id) => (await program.api('GET', `/api/profiles/${id}`)).json().IsActive;
    // Row menu.
    await row(page, ids.refused).scrollIntoViewIfNeeded();
    await rowAction(page, ids.refused, 'Nonaktifkan');
    await active(ids.refused).filter({ hasText: 'Tidak' }).waitFor({ state: 'attached', timeout: LIVE_MS });
    assert.equal(await stored(ids.refused), 0);
    // The menu now offers the way back.
    await row(page, ids.refused).getByRole('button', { name: /^Aksi lain/ }).click();
    assert.equal(await page.getByRole('menuitem', { name: 'Aktifkan', exact: true }).count(), 1);
    await page.keyboard.press('Escape');

    // Edit form: the switch shows the stored state and saves a change.
    await rowAction(page, ids.never, 'Ubah');
    const dialog = page.locator('[data-profiles="dialog"]');
    const toggle = dialog.getByRole('switch', { name: /Aktif/ });
    assert.equal(await toggle.isChecked(), true);
    await toggle.uncheck();
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    await active(ids.never).filter({ hasText: 'Tidak' }).waitFor({ state: 'attached', timeout: LIVE_MS });
    assert.equal(await stored(ids.never), 0);
    await rowAction(page, ids.never, 'Ubah');
    assert.equal(await toggle.isChecked(), false);
    await dialog.getByRole('button', { name: 'Batal' }).click();

    // Every selected row at once: all but the healthy shop.
    const all = (await program.api('GET', '/api/profiles')).json().map((r) => r.Id);
    const pause = all.filter((id) => id !== ids.healthy);
    await page.getByLabel('Pilih semua profil yang tampil').check();
    await row(page, ids.healthy).getByRole('checkbox').uncheck();
    const bar = page.locator('[data-profiles="pause-selected"]');
    assert.equal(await bar.textContent(), `Nonaktifkan yang dipilih (${pause.length})`);
    await bar.click();
    await page.locator('[data-profiles="status"]', { hasText: `${pause.length} profil dinonaktifkan.` }).waitFor({ timeout: 30000 });
    const rows = (await program.api('GET', '/api/profiles')).json();
    assert.deepEqual(rows.filter((r) => r.IsActive === 1).map((r) => r.Id), [ids.healthy]);
    await page.getByLabel('Pilih semua profil yang tampil').uncheck();

    // The bot checks the active shop again and again, and never a paused one.
    const before = Object.fromEntries(rows.map((r) => [r.Id, r.LastCheck]));
    assert.equal((await program.api('GET', '/api/bot/start')).json().bot_is_running, true);
    const deadline = Date.now() + 30000;
    let checkedAgain = 0;
    while (Date.now() < deadline && checkedAgain < 2) {
      const now = (await program.api('GET', `/api/profiles/${ids.healthy}`)).json().LastCheck;
      if (now !== before[ids.healthy]) {
        checkedAgain += 1;
        before[ids.healthy] = now;
      }
      await new Promise((done) => setTimeout(done, 500));
    }
    assert.equal((await program.api('GET', '/api/bot/stop')).json().bot_is_running, false);
    assert.equal(checkedAgain, 2, 'the active shop was checked in two passes');
    for (const r of (await program.api('GET', '/api/profiles')).json()) {
      if (r.Id !== ids.healthy) assert.equal(r.LastCheck, before[r.Id], `paused profile ${r.Id} was not checked`);
    }
  });

  test('the page met no script error', () => {
    assert.deepEqual(page.problems, []);
  });
});

describe('an automatic log-in of many shops', () => {
  const ACCOUNTS = { 'satu@toko.id': 'rahasia-1', 'dua@toko.id': 'rahasia-2', 'tiga@toko.id': 'rahasia-3', 'empat@toko.id': 'rahasia-4' };
  let shopee;
  let program;
  let page;
  const ids = [];
  const asked = [];

  pageSuite(async (suite) => {
    shopee = suite.fake(await startShopeeFake({ accounts: ACCOUNTS }));
    program = await suite.program({ browser: true, env: { KIOSDECK_SHOPEE_SELLER_ORIGIN: shopee.origin } });
    // Only these shops: the program's three default ones go.
    await program.api('DELETE', '/api/profiles/1,2,3');
    for (const [i, username] of Object.keys(ACCOUNTS).entries()) {
      ids.push((await program.api('POST', '/api/profiles', { Name: `Toko ${i + 1}`, Type: 'shopee', Username: username, _RawPassword: ACCOUNTS[username] })).json().Id);
    }
    // One shop whose password the seller centre refuses.
    ids.push((await program.api('POST', '/api/profiles', { Name: 'Toko Salah', Type: 'shopee', Username: 'satu@toko.id', _RawPassword: 'keliru' })).json().Id);
    page = await suite.page();
    page.on('request', (request) => {
      if (request.url().includes('/api/auto_login/')) asked.push(`${request.method()} ${new URL(request.url()).pathname}`);
    });
    await row(page, ids.at(-1)).waitFor();
  });

  test('more than a few shops ask first; a refusal starts nothing', async () => {
    await group(page).getByRole('button', { name: 'Semua profil' }).click();
    const confirm = page.locator('[data-autologin="confirm"]');
    await confirm.waitFor();
    assert.match(await confirm.textContent(), /5 profil/);
    await confirm.getByRole('button', { name: 'Batal' }).click();
    await confirm.waitFor({ state: 'hidden' });
    assert.deepEqual(asked, []);
  });

  test('"Hentikan" ends the job after the shop under way; each row and the summary tell how it went', async () => {
    // The first shop's log-in page is held, so the stop comes while that shop is under way.
    const signin = shopee.hold('/fake/signin');
    await group(page).getByRole('button', { name: 'Semua profil' }).click();
    await page.locator('[data-autologin="confirm"]').getByRole('button', { name: 'Mulai' }).click();
    await Promise.race([signin.reached, new Promise((done, fail) => setTimeout(() => fail(new Error('the job never reached the log-in')), JOB_MS).unref())]);
    await note(page, ids[0]).filter({ hasText: 'Login otomatis: sedang diproses…' }).waitFor({ timeout: LIVE_MS });

    const stop = group(page).getByRole('button', { name: 'Hentikan' });
    await stop.click();
    await group(page).locator('[data-autologin="status"]', { hasText: 'Menghentikan login otomatis' }).waitFor({ timeout: LIVE_MS });
    signin.release();

    await group(page).locator('[data-autologin="status"]', { hasText: 'Login otomatis dihentikan: 1 berhasil, 0 gagal, 4 dilewati.' }).waitFor({ timeout: JOB_MS });
    await note(page, ids[0]).filter({ hasText: 'Login otomatis berhasil: masuk.' }).waitFor({ timeout: LIVE_MS });
    for (const id of ids.slice(1)) assert.equal(await note(page, id).textContent(), 'Login otomatis dihentikan sebelum profil ini.');
    await page.locator('[data-monitor="progress"]', { hasText: '1 berhasil, 0 gagal, 4 dilewati karena dihentikan.' }).waitFor({ timeout: LIVE_MS });
    assert.equal(await stop.isHidden(), true, 'nothing left to stop');
    assert.deepEqual(shopee.logins.map((l) => l.username), ['satu@toko.id'], 'no other shop was logged in');
    // Capture is back on, as at the end of every job.
    await page.waitForFunction(async () => {
      const answer = await (await fetch('/api/system/main_process_status')).json();
      return answer.data.capture_cookies === true && answer.data.auto_login_running === false;
    }, null, { timeout: LIVE_MS });
  });

  test('a job run to its end counts its failures', async () => {
    await row(page, ids[3]).getByRole('checkbox').check();
    await row(page, ids[4]).getByRole('checkbox').check();
    await group(page).getByRole('button', { name: 'Yang dipilih (2)' }).click();
    await group(page).locator('[data-autologin="status"]', { hasText: 'Login otomatis selesai: 1 berhasil, 1 gagal.' }).waitFor({ timeout: JOB_MS });
    await note(page, ids[3]).filter({ hasText: 'Login otomatis berhasil: masuk.' }).waitFor({ timeout: LIVE_MS });
    await note(page, ids[4]).filter({ hasText: /^Login otomatis gagal: Gagal: / }).waitFor({ timeout: LIVE_MS });
    assert.deepEqual(asked, [`GET /api/auto_login/${ids.join(',')}`.replace(ids.join(','), 'all'), 'POST /api/auto_login/stop', `GET /api/auto_login/${ids[3]},${ids[4]}`]);
  });

  test('the page met no script error', () => {
    assert.deepEqual(page.problems, []);
  });
});
