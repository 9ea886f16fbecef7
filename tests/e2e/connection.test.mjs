// The connection indicator and the reconnect: the program goes away while the page stays open, the
// database changes behind its back, and once the program is back the page reconnects by itself
// and reads the list again, since nothing replays what it missed.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { pageSuite } from './support.mjs';

const run = promisify(execFile);
const BACK_MS = 40000; // the page's back-off reaches 30 s at most

async function until(check, what, limitMs = BACK_MS) {
  const end = Date.now() + limitMs;
  while (!check()) {
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 25));
  }
}

describe('connection', () => {
  let program;
  let page;
  const sockets = [];

  pageSuite(async (suite) => {
    program = await suite.program();
    page = await suite.page();
    page.on('websocket', (socket) => sockets.push(socket.url()));
    await page.locator('tr[data-profile-id="3"]').waitFor();
  });

  test('a lost connection shows, with a way to try again at once, and marks the table as possibly old', async () => {
    assert.equal(await page.locator('#connection-text').textContent(), 'Terhubung');
    assert.equal(await page.getByRole('button', { name: 'Sambungkan sekarang' }).isHidden(), true);
    assert.equal(await program.halt(), 0);

    await page.locator('#connection[data-state="waiting"]').waitFor({ timeout: BACK_MS });
    assert.match(await page.locator('#connection-text').textContent(), /^Terputus — mencoba lagi dalam \d+ detik$/);
    assert.equal(await page.locator('#profiles-panel').getAttribute('data-stale'), 'true');
    assert.equal(await page.locator('.stale-note').isVisible(), true);
    // The rows stay readable while the program is away.
    assert.equal(await page.locator('tr[data-profile-id]').count(), 3);

    // The button makes a new attempt; with the program still away it fails and waits again.
    const tries = sockets.length;
    await page.getByRole('button', { name: 'Sambungkan sekarang' }).click();
    await until(() => sockets.length > tries, 'a new connection attempt');
    await page.locator('#connection[data-state="waiting"]').waitFor({ timeout: BACK_MS });
  });

  test('after the gap the page reconnects by itself and reads the list again', async () => {
    // Changes the page cannot hear of: made in the database while the program is away.
    await run('sqlite3', [program.databasePath, "UPDATE Profiles SET Name = 'Diubah saat terputus', Saldo = 1250000 WHERE Id = 2; DELETE FROM Profiles WHERE Id = 3;"]);
    await program.resume();

    await page.locator('#connection[data-state="open"]').waitFor({ timeout: BACK_MS });
    await page.waitForFunction(() => document.querySelector('tr[data-profile-id="2"] [data-field="name"]')?.textContent === 'Diubah saat terputus', null, { timeout: 10000 });
    assert.equal(await page.locator('tr[data-profile-id="2"] [data-field="saldo"]').textContent(), 'Rp 1.250.000');
    assert.equal(await page.locator('tr[data-profile-id="3"]').count(), 0);
    assert.equal(await page.locator('#profiles-panel').getAttribute('data-stale'), 'false');
    assert.equal(await page.locator('.stale-note').isHidden(), true);
    assert.equal(await page.getByRole('button', { name: 'Sambungkan sekarang' }).isHidden(), true);

    // And it hears live messages again.
    await program.api('PUT', '/api/profiles/1', { Name: 'Setelah sambung' });
    await page.waitForFunction(() => document.querySelector('tr[data-profile-id="1"] [data-field="name"]')?.textContent === 'Setelah sambung', null, { timeout: 5000 });
  });

  test('the page met no script error', () => {
    // The failed attempts while the program was away are the browser's own console lines.
    assert.deepEqual(page.problems.filter((line) => !/WebSocket connection to .* failed/.test(line)), []);
  });
});
