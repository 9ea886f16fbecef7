// The status history through the real program: its routes on points a real refresh recorded and
// points written straight into its database, and the page's "Riwayat" charts opening and growing
// live, plus the dashboard's business trend.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { pageSuite } from './support.mjs';

const LIVE_MS = 5000;
const DAY = 86400;

describe('status history', () => {
  let program;
  let page;
  let id;
  const now = Math.floor(Date.now() / 1000);

  pageSuite(async (suite) => {
    program = await suite.program();
    id = (await program.api('POST', '/api/profiles', { Name: 'Toko Riwayat', Type: 'shopee', Username: 'riwayat' })).json().Id;
    // A real refresh (no session file yet: read as logged out, all zero) creates the first point.
    await program.api('GET', `/api/profile/${id}/refresh_status`);
    const rows = [[now - 3 * DAY, 1, 5000, 1], [now - 2 * DAY, 1, 7000, 2], [now - DAY, 0, 6500, 0]];
    execFileSync('sqlite3', [program.databasePath, rows.map(([t, login, saldo, orders]) => (
      `INSERT INTO ProfileHistory VALUES (${id}, ${t}, ${login}, ${saldo}, ${orders}, 0, 0);`)).join('')]);
    page = await suite.page();
  });

  test('the routes answer the window with its earlier point, refusals, CSV and the business sums', async () => {
    const two = (await program.api('GET', `/api/history/${id}?days=2`)).json();
    assert.equal(two.success, true);
    assert.equal(two.data.Id, id);
    // The point two days ago lies just before the window (the clock moved on): it leads.
    assert.deepEqual(two.data.points.map((p) => p.Saldo), [7000, 6500, 0]);
    assert.deepEqual(Object.keys(two.data.points[0]), ['t', 'Loggenin', 'Saldo', 'NotifOrderPending', 'NotifChat', 'NotifComment']);

    const refusals = [
      [`/api/history/99999?days=7`, 'ID Not Found!'],
      [`/api/history/${id}?days=0`, null],
      [`/api/history/${id}?days=401`, null],
      [`/api/history/${id}?days=tujuh`, null],
      ['/api/history/dashboard?days=0', null],
    ];
    for (const [path, message] of refusals) {
      const answer = (await program.api('GET', path)).json();
      assert.equal(answer.success, false, path);
      if (message) assert.equal(answer.message, message);
      else assert.match(answer.message, /1 to 400/);
    }

    const csv = await fetch(`${program.url}/api/history/${id}/export?days=7`);
    assert.match(csv.headers.get('content-type'), /^text\/csv/);
    assert.match(csv.headers.get('content-disposition'), /attachment/);
    const lines = (await csv.text()).trim().split('\r\n');
    assert.equal(lines[0], 'Waktu,Loggenin,Saldo,NotifOrderPending,NotifChat,NotifComment');
    assert.equal(lines.length, 5);
    assert.match(lines[1], /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,1,5000,1,0,0$/);

    const dashboard = (await program.api('GET', '/api/history/dashboard?days=2')).json();
    assert.equal(dashboard.success, true);
    const points = dashboard.data.points;
    assert.equal(points.length, 49);  // 48 hour ends and now
    // Only this profile has points: at the start it stands at 7000 logged in, now at 0 logged out.
    assert.deepEqual([points[0].Saldo, points[0].Loggenin, points[0].NotifOrderPending], [7000, 1, 2]);
    assert.deepEqual([points.at(-1).Saldo, points.at(-1).Loggenin], [0, 0]);
    const daily = (await program.api('GET', '/api/history/dashboard?days=90')).json();
    assert.equal(daily.data.points.length, 91);
  });

  test('"Riwayat" opens the charts, reads values by keyboard and grows with live refreshes', async () => {
    await page.locator(`tr[data-profile-id="${id}"] button[data-action="menu"]`).click();
    await page.locator('[data-row-menu] [data-menu-action="history"]').click();
    const dialog = page.locator('dialog[data-history="dialog"]');
    await dialog.waitFor();
    await assert.doesNotReject(dialog.getByText('Riwayat Toko Riwayat').waitFor());
    const saldoData = () => page.evaluate(() => {
      const chart = window.Chart?.getChart(document.querySelector('[data-history="saldo"]'));
      return chart ? chart.data.datasets[0].data.map((p) => p.y) : null;
    });
    // 7 days: the three stored points, the refresh's, and the last value held until now.
    await page.waitForFunction(() => window.Chart?.getChart(document.querySelector('[data-history="counters"]')));
    assert.deepEqual(await saldoData(), [5000, 7000, 6500, 0, 0]);
    assert.match(await dialog.locator('[data-history="export"]').getAttribute('href'), new RegExp(`/api/history/${id}/export\\?days=7`));

    await dialog.locator('[data-history="saldo"]').focus();
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    assert.match(await dialog.locator('[data-history="reading"]').textContent(), /saldo Rp 7\.000/);

    // An edit sends the row live like a refresh does; the open chart takes the new balance.
    await program.api('PUT', `/api/profiles/${id}`, { Saldo: 9000, Loggenin: 1 });
    await page.waitForFunction(() => {
      const data = window.Chart.getChart(document.querySelector('[data-history="saldo"]')).data.datasets[0].data;
      return data.at(-1).y === 9000;
    }, null, { timeout: LIVE_MS });

    await dialog.locator('[data-history-days="90"]').click();
    await page.waitForFunction(() => window.Chart.getChart(document.querySelector('[data-history="saldo"]'))?.options.scales.x.max
      - window.Chart.getChart(document.querySelector('[data-history="saldo"]')).options.scales.x.min === 90 * 86400);
    await dialog.getByRole('button', { name: 'Tutup' }).click();

    // The business trend on the dashboard is drawn by the same library.
    const trend = await page.waitForFunction(() => window.Chart.getChart(document.querySelector('[data-trend="chart"]'))?.data.datasets.map((d) => d.label));
    assert.deepEqual(await trend.jsonValue(), ['Total saldo', 'Pesanan baru']);
    assert.deepEqual(page.problems, []);

    // Deleting the profile deletes its points.
    await program.api('DELETE', `/api/profiles/${id}`);
    const left = execFileSync('sqlite3', [program.databasePath, `SELECT COUNT(*) FROM ProfileHistory WHERE ProfileId = ${id}`]);
    assert.equal(String(left).trim(), '0');
  });
});
