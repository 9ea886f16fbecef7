// Automatic log-in from the page: starting a job for the selected profiles, for all or for those
// not logged in, the answer told when the program refuses, and the process monitor: records with
// their local time and kind, the steps where the seller must act with the time left, the
// progress line, and the records kept across a reload of the tab.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from './support.mjs';
import { startShopeeFake } from './shopee_fake.mjs';

const LIVE_MS = 10000;
const row = (page, id) => page.locator(`tr[data-profile-id="${id}"]`);

// A job's records as the program sends them, a few seconds ago.
function job(now = Date.now()) {
  const at = (s) => new Date(now - (60 - s) * 1000).toISOString().replace(/(\.\d{3})Z$/, '$1211Z');
  return [
    ['INFO', 'Persiapan Auto Login: 2 Profile'],
    ['INFO', '------------------'],
    ['INFO', 'Autologin Profile: (#1) Toko Satu'],
    ['INFO', 'Memulai login Shopee'],
    ['RESULT_FAILED', '- Gagal: Username / Password belum diisi.'],
    ['INFO', '------------------'],
    ['INFO', 'Autologin Profile: (#3) Toko Tiga'],
    ['WARNING', 'Membutuhkan OTP'],
    ['WARNING', '- Harap masukkan OTP sampai halaman muncul dashboard tokopedia.'],
    ['WARNING', '- Kemudian biarkan kiosdeck untuk melanjutkan proses'],
    ['WARNING', 'Menunggu 20 detik...'],
  ].map(([type, message], i) => ({ identity: 'Profile#main', type, timestamp: at(i === 10 ? 55 : i), message }));
}

describe('auto-login', () => {
  let program;
  let page;
  const asked = [];

  pageSuite(async (suite) => {
    program = await suite.program();
    page = await suite.page();
    page.on('request', (request) => {
      if (request.url().includes('/api/auto_login/')) asked.push(new URL(request.url()).pathname);
    });
    await row(page, 3).waitFor();
  });

  test('a job starts for the selected profiles, for all, or for those not logged in; a refusal is told', async () => {
    const group = page.getByRole('group', { name: 'Login otomatis' });
    const selected = group.getByRole('button', { name: /^Yang dipilih/ });
    assert.equal(await selected.isDisabled(), true, 'nothing selected yet');
    await row(page, 1).getByRole('checkbox').check();
    await row(page, 3).getByRole('checkbox').check();
    assert.equal(await selected.textContent(), 'Yang dipilih (2)');

    // Every profile logged in: the program finds none to log in and says so.
    for (const id of [1, 2, 3]) await program.api('PUT', `/api/profiles/${id}`, { Loggenin: 1 });
    assert.equal((await program.api('GET', '/api/auto_login/unlogin')).status, 200);
    await group.getByRole('button', { name: 'Yang belum masuk' }).click();
    const reason = 'Profile tidak ditemukan dengan id: unlogin';
    await page.locator('.notice-card.error .notice-text', { hasText: `Login otomatis tidak dimulai: ${reason}` }).waitFor({ timeout: LIVE_MS });

    // The selection and "all" ask for their profiles; whatever the window does then is told.
    await selected.click();
    await group.getByRole('button', { name: 'Semua profil' }).click();
    await page.waitForFunction(() => document.querySelectorAll('.notice-card, [data-autologin="status"]:not([hidden])').length >= 2, null, { timeout: 30000 });
    assert.deepEqual(asked, ['/api/auto_login/unlogin', '/api/auto_login/1,3', '/api/auto_login/all']);
  });

  test('the monitor reads a job\'s records: local time, kind in colour, progress and the step to take', async () => {
    const cases = await page.evaluate(async () => {
      const { jobState, recordView } = await import('/assets/autologin.js');
      const stamp = '2021-09-14T01:30:05.004211Z';
      const date = new Date('2021-09-14T01:30:05.004Z');
      const pad = (n) => String(n).padStart(2, '0');
      const local = `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
      const record = (type, message) => ({ identity: 'Profile#main', type, timestamp: stamp, message });
      const state = (lines) => {
        const s = jobState(lines.map(([type, message]) => record(type, message)));
        return { running: s.running, total: s.total, done: s.done, name: s.name, action: s.action && { title: s.action.title, steps: s.action.steps, wait: s.action.waitSeconds } };
      };
      return {
        local,
        views: ['INFO', 'WARNING', 'RESULT_SUCCESS', 'RESULT_FAILED'].map((type) => recordView(record(type, 'x'))),
        plainWarning: recordView(record('WARNING', '- Profile sudah dalam posisi login!')).asks,
        all: state([['INFO', 'Persiapan Auto Login: Semua profile (5 Profile)'], ['INFO', 'Autologin Profile: (#2) Toko Dua']]),
        unlogin: state([['INFO', 'Persiapan Auto Login: Profile yang belum login (3 Profile)']]),
        verify: state([
          ['INFO', 'Persiapan Auto Login: 1 Profile'], ['INFO', 'Autologin Profile: (#7) Toko (Tujuh)'],
          ['WARNING', 'Membutuhkan verifikasi akun'], ['WARNING', '- Harap melakukan verifikasi sampai muncul halaman Seller Shopee yang sudah login.'],
          ['WARNING', '- Kemudian biarkan kiosdeck untuk melanjutkan proses'], ['WARNING', 'Menunggu 60 detik...'],
        ]),
        resumed: state([['INFO', 'Persiapan Auto Login: 1 Profile'], ['WARNING', 'Membutuhkan OTP'], ['WARNING', 'Menunggu 20 detik...'], ['WARNING', 'Melanjutkan ke proses selanjutnya']]),
        finished: state([['INFO', 'Persiapan Auto Login: 1 Profile'], ['INFO', 'Autologin Profile: (#1) A'], ['INFO', '>> Auto Login Selesai.'], ['INFO', '']]),
      };
    });
    assert.deepEqual(cases.views.map((v) => [v.time, v.label, v.tone]), [
      [cases.local, 'INFO', 'info'], [cases.local, 'PERINGATAN', 'warning'], [cases.local, 'BERHASIL', 'success'], [cases.local, 'GAGAL', 'failed'],
    ]);
    assert.equal(cases.plainWarning, false, 'a notice that asks nothing does not stand out');
    assert.deepEqual(cases.all, { running: true, total: 5, done: 1, name: 'Toko Dua', action: null });
    assert.equal(cases.unlogin.total, 3);
    assert.deepEqual(cases.verify, {
      running: true, total: 1, done: 1, name: 'Toko (Tujuh)',
      action: { title: 'Membutuhkan verifikasi akun', steps: ['Harap melakukan verifikasi sampai muncul halaman Seller Shopee yang sudah login.', 'Kemudian biarkan kiosdeck untuk melanjutkan proses'], wait: 60 },
    });
    assert.equal(cases.resumed.action, null);
    assert.equal(cases.finished.running, false);
  });

  test('the monitor shows the records with the step to take, and keeps them across a reload', async () => {
    const records = job();
    await page.evaluate((kept) => sessionStorage.setItem('kiosdeck.autologin.records', JSON.stringify(kept)), records);
    await page.reload();
    await page.locator('#connection[data-state="open"]').waitFor();
    const monitor = page.locator('#monitor-panel');
    const lines = monitor.locator('[data-monitor="log"] li');
    assert.equal(await lines.count(), records.length);
    // Newest first, each with its local time and its kind.
    const newest = await lines.first().evaluate((li) => ({ type: li.dataset.type, time: li.querySelector('time').textContent, kind: li.querySelector('.record-type').textContent, asks: li.classList.contains('asks') }));
    const expectTime = await page.evaluate((stamp) => new Date(stamp.replace(/(\.\d{3})\d+Z$/, '$1Z')).toTimeString().slice(0, 8), records.at(-1).timestamp);
    assert.deepEqual(newest, { type: 'WARNING', time: expectTime, kind: 'PERINGATAN', asks: true });
    assert.equal(await monitor.locator('li[data-type="RESULT_FAILED"] .record-type.failed').textContent(), 'GAGAL');
    assert.equal(await monitor.locator('[data-monitor="progress"]').textContent(), 'Login otomatis berjalan: profil 2 dari 2 — Toko Tiga');
    const action = monitor.locator('[data-monitor="action"]');
    assert.equal(await action.isVisible(), true);
    assert.match(await action.textContent(), /Tindakan diperlukan di jendela browser: Membutuhkan OTP/);
    assert.match(await action.textContent(), /Harap masukkan OTP/);
    // The wait began five seconds ago: about fifteen seconds are left, counting down.
    const wait = async () => Number(/menunggu (\d+) detik lagi/.exec(await action.locator('.action-wait').textContent())[1]);
    const first = await wait();
    assert.ok(first >= 10 && first <= 16, String(first));
    await page.waitForFunction((was) => {
      const m = /menunggu (\d+) detik lagi/.exec(document.querySelector('[data-monitor="action"] .action-wait').textContent);
      return m && Number(m[1]) < was;
    }, first, { timeout: 5000 });

    await monitor.getByRole('button', { name: 'Bersihkan' }).click();
    assert.equal(await lines.count(), 0);
    assert.equal(await action.isHidden(), true);
    await page.waitForFunction(() => sessionStorage.getItem('kiosdeck.autologin.records') === '[]');
  });

  test('the page met no script error', () => {
    assert.deepEqual(page.problems.filter((p) => !p.includes('404')), []);
  });
});

describe('auto-login job in the monitor', () => {
  let shopee;
  let program;
  let page;

  pageSuite(async (suite) => {
    shopee = suite.fake(await startShopeeFake());
    program = await suite.program({ browser: true, env: { KIOSDECK_SHOPEE_SELLER_ORIGIN: shopee.origin } });
    assert.equal((await program.api('GET', '/api/auto_login/999')).status, 200, 'the auto-login route answers');
    page = await suite.page();
    await row(page, 3).waitFor();
  });

  test('a job for a selected profile fills the monitor live, in order, and ends', async () => {
    // Profile 1 has no user name: the job reports it and goes on to its end.
    await row(page, 1).getByRole('checkbox').check();
    await page.getByRole('group', { name: 'Login otomatis' }).getByRole('button', { name: 'Yang dipilih (1)' }).click();
    const progress = page.locator('[data-monitor="progress"]');
    await progress.filter({ hasText: 'Login otomatis selesai: 1 profil diproses.' }).waitFor({ timeout: 60000 });
    const lines = await page.locator('[data-monitor="log"] li').evaluateAll((items) => items.reverse()
      .map((li) => [li.dataset.type, li.querySelector('.record-text').textContent]));
    assert.deepEqual(lines, [
      ['INFO', 'Persiapan Auto Login: 1 Profile'],
      ['INFO', '------------------'],
      ['INFO', 'Autologin Profile: (#1) Profile #1'],
      ['RESULT_FAILED', '- Gagal: Username / Password belum diisi.'],
      ['INFO', '------------------'],
      ['INFO', '>> Auto Login Selesai.'],
      ['INFO', ''],
    ]);
    assert.equal(await page.locator('[data-monitor="log"] li[data-type="RESULT_FAILED"] .record-type').evaluate((el) => getComputedStyle(el).color), 'rgb(201, 42, 42)');
  });

  test('the page met no script error', () => {
    assert.deepEqual(page.problems, []);
  });
});

describe('auto-login of two profiles against the log-in pages', () => {
  const ACCOUNTS = { 'satu@toko.id': 'rahasia-satu', 'dua@toko.id': 'rahasia-dua' };
  let shopee;
  let program;
  let page;
  const ids = [];

  pageSuite(async (suite) => {
    shopee = suite.fake(await startShopeeFake({ accounts: ACCOUNTS }));
    program = await suite.program({ browser: true, env: { KIOSDECK_SHOPEE_SELLER_ORIGIN: shopee.origin } });
    for (const [i, username] of Object.keys(ACCOUNTS).entries()) {
      const created = await program.api('POST', '/api/profiles', {
        Name: `Toko Masuk ${i + 1}`, Type: 'shopee', Username: username, _RawPassword: ACCOUNTS[username],
      });
      assert.equal(created.status, 200, created.text);
      ids.push(created.json().Id);
    }
    page = await suite.page();
    await row(page, ids[1]).waitFor();
  });

  test('two selected profiles log in one after the other, the monitor fills live and the rows turn "Masuk"', async () => {
    const state = (id) => row(page, id).locator('td[data-field="state"]');
    for (const id of ids) {
      assert.notEqual((await state(id).textContent()).trim(), 'Masuk');
      await row(page, id).getByRole('checkbox').check();
    }
    await page.getByRole('group', { name: 'Login otomatis' }).getByRole('button', { name: 'Yang dipilih (2)' }).click();

    // The monitor follows the job while it runs, not only once it has ended.
    const progress = page.locator('[data-monitor="progress"]');
    await progress.filter({ hasText: /^Login otomatis berjalan: profil \d dari 2/ }).waitFor({ timeout: 60000 });
    await progress.filter({ hasText: 'Login otomatis selesai: 2 profil diproses.' }).waitFor({ timeout: 90000 });

    const lines = await page.locator('[data-monitor="log"] li').evaluateAll((items) => items.reverse()
      .map((li) => [li.dataset.type, li.querySelector('.record-text').textContent]));
    const texts = lines.map(([, text]) => text);
    assert.equal(texts[0], 'Persiapan Auto Login: 2 Profile');
    const started = ids.map((id, i) => texts.indexOf(`Autologin Profile: (#${id}) Toko Masuk ${i + 1}`));
    assert.ok(started[0] > 0 && started[1] > started[0], JSON.stringify(lines));
    assert.equal(lines.filter(([type]) => type === 'RESULT_SUCCESS').length, 2, JSON.stringify(lines));
    assert.equal(lines.filter(([type]) => type === 'RESULT_FAILED').length, 0, JSON.stringify(lines));
    assert.deepEqual(texts.slice(-2), ['>> Auto Login Selesai.', '']);

    // Each log-in sent its own account with keep-me-signed-in ticked.
    assert.deepEqual(shopee.logins.map(({ username, password, remember }) => [username, password, remember]),
      Object.entries(ACCOUNTS).map(([username, password]) => [username, password, '1']));

    // The check that follows each log-in reads the new session: the rows turn "Masuk" in place.
    for (const id of ids) {
      await state(id).filter({ hasText: /^\s*Masuk\s*$/ }).waitFor({ timeout: 30000 });
      await row(page, id).locator('td[data-field="store"]').filter({ hasText: 'Toko Maju Jaya' }).waitFor({ timeout: 10000 });
    }
    for (const id of ids) assert.equal((await program.api('GET', `/api/profiles/${id}`)).json().Loggenin, 1);
  });

  test('the page met no script error', () => {
    assert.deepEqual(page.problems, []);
  });
});
