// One auto-login job at a time, as the seller sees it in two tabs of the page: while a job drives
// the program's window, every tab keeps its auto-login buttons off (also after a reload), and
// "Buka" is answered at once with the reason; when the job ends, the buttons come back everywhere.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from './support.mjs';
import { startShopeeFake } from './shopee_fake.mjs';

const SHOPEE_ID = 1; // the default Shopee profile the program makes on its first start
const STATE_MS = 5000; // a tab reads the program's state on live records and every second during a job
const JOB_MS = 60000; // the first job opens the driver and the browser

const row = (page, id) => page.locator(`tr[data-profile-id="${id}"]`);
const group = (page) => page.getByRole('group', { name: 'Login otomatis' });
const allButton = (page) => group(page).getByRole('button', { name: 'Semua profil' });

async function buttonsOff(page, off) {
  await page.waitForFunction((want) => ['all', 'unlogin'].every((name) => document.querySelector(`[data-autologin="${name}"]`).disabled === want), off, { timeout: STATE_MS });
}

describe('one auto-login job at a time, in every tab', () => {
  let shopee;
  let program;
  let first;
  let second;

  pageSuite(async (suite) => {
    shopee = suite.fake(await startShopeeFake({ accounts: { 'penjual@toko.id': 'rahasia-penjual' } }));
    program = await suite.program({ browser: true, env: { KIOSDECK_SHOPEE_SELLER_ORIGIN: shopee.origin } });
    await program.api('PUT', `/api/profiles/${SHOPEE_ID}`, { Username: 'penjual@toko.id', _RawPassword: 'rahasia-penjual' });
    first = await suite.page();
    second = await suite.page();
    await row(first, SHOPEE_ID).waitFor();
    await row(second, SHOPEE_ID).waitFor();
  });

  test('a job started in one tab turns the buttons off in the other, also after a reload, and "Buka" is refused at once', async () => {
    // The seller centre takes its time over the log-in, so the job is under way as long as needed.
    const signin = shopee.hold('/fake/signin');
    await buttonsOff(second, false);
    await row(first, SHOPEE_ID).getByRole('checkbox').check();
    await group(first).getByRole('button', { name: 'Yang dipilih (1)' }).click();
    await Promise.race([signin.reached, new Promise((done, fail) => setTimeout(() => fail(new Error('the job never reached the log-in')), JOB_MS).unref())]);

    await buttonsOff(first, true);
    await buttonsOff(second, true);
    assert.equal(await group(second).getByRole('button', { name: /^Yang dipilih/ }).isDisabled(), true);
    const status = (await program.api('GET', '/api/system/main_process_status')).json();
    assert.equal(status.data.auto_login_running, true);

    // "Buka" while the job drives the window: the reason, without waiting for the job.
    const asked = Date.now();
    await row(second, SHOPEE_ID).getByRole('button', { name: 'Buka Profile #1 di browser' }).click();
    await second.locator('.notice-card.error .notice-text', {
      hasText: 'Gagal membuka Profile #1 di browser: Jendela browser sedang dipakai login otomatis. Coba lagi setelah selesai.',
    }).waitFor({ timeout: STATE_MS });
    assert.ok(Date.now() - asked < STATE_MS);

    // A reload reads the state from the program.
    await second.reload();
    await second.locator('#connection[data-state="open"]').waitFor();
    await buttonsOff(second, true);

    signin.release();
    await first.locator('[data-monitor="progress"][data-running="false"]').waitFor({ timeout: JOB_MS });
    await buttonsOff(first, false);
    await buttonsOff(second, false);
    assert.equal((await program.api('GET', '/api/system/main_process_status')).json().data.auto_login_running, false);
    assert.equal(await allButton(second).isEnabled(), true);
  });

  test('the pages met no script error', () => {
    assert.deepEqual(first.problems, []);
    assert.deepEqual(second.problems, []);
  });
});
