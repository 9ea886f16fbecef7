// Page under live load: 1,000 profiles in the table and 100 UPDATED_PROFILE messages a second for
// 30 s, made by PUTs to the real program (each PUT is broadcast to every page). Prints the share
// of wall time that the page's main thread spent on its work, read from the browser's own
// performance counters (Chrome DevTools Protocol Performance.getMetrics): the target is <= 0.10.
//
//   cd tests/e2e && npm install   # once, for playwright-core
//   KIOSDECK_BINARY=build/kiosdeck node bench/page_updates_bench.mjs [seconds] [rate] [nocharts]
//
// With charts (the default) the first profile's "Riwayat" charts stay open and every tenth
// message refreshes that profile, so the open charts grow ten times a second besides the
// dashboard's trend.
//
// Uses /usr/bin/chromium headless and loopback only; ends by itself.
import { resolve } from 'node:path';
import { launchBrowser, openPage, startProgram } from '../tests/e2e/support.mjs';

process.env.KIOSDECK_BINARY ||= resolve(new URL('..', import.meta.url).pathname, 'build/kiosdeck');

const PROFILES = 1000;
const SECONDS = Number(process.argv[2] || 30);
const RATE = Number(process.argv[3] || 100); // messages a second
const TARGET = 0.10;
const CHARTS = process.argv[4] !== 'nocharts';
const MARKETPLACES = ['shopee', 'bukalapak', 'tokopedia'];

const pad = (n) => String(n).padStart(2, '0');
const stampNow = () => {
  const d = new Date();
  return `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}${pad(d.getHours())}${pad(d.getMinutes())}${pad(d.getSeconds())}`;
};
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function metrics(cdp) {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  return Object.fromEntries(list.map(({ name, value }) => [name, value]));
}

async function main() {
  const program = await startProgram();
  let browser;
  try {
    // 1,000 profiles: the program's three plus 997, made in parallel batches.
    for (let made = 3; made < PROFILES;) {
      const batch = [];
      for (let i = 0; i < 25 && made < PROFILES; i += 1, made += 1) {
        batch.push(program.api('POST', '/api/profiles', {
          Name: `Toko Bench ${made + 1}`,
          Type: MARKETPLACES[made % 3],
          Username: `seller${made + 1}@contoh.id`,
        }));
      }
      await Promise.all(batch);
    }
    const ids = (await program.api('GET', '/api/profiles')).json().map((row) => row.Id);
    if (ids.length !== PROFILES) throw new Error(`expected ${PROFILES} profiles, found ${ids.length}`);

    browser = await launchBrowser();
    const page = await openPage(browser, program, '/', { context: { viewport: { width: 1366, height: 800 } } });
    await page.waitForFunction((n) => document.querySelectorAll('tr[data-profile-id]').length === n, PROFILES, { timeout: 60000 });

    let received = 0;
    page.on('websocket', (socket) => socket.on('framereceived', ({ payload }) => {
      if (String(payload).startsWith('{"action": "UPDATED_PROFILE"')) received += 1;
    }));
    // The page's socket was opened before this listener; a reload opens one it can follow.
    await page.reload();
    await page.locator('#connection[data-state="open"]').waitFor({ timeout: 15000 });
    await page.waitForFunction((n) => document.querySelectorAll('tr[data-profile-id]').length === n, PROFILES, { timeout: 60000 });
    if (CHARTS) {
      await page.locator(`tr[data-profile-id="${ids[0]}"] button[data-action="menu"]`).click();
      await page.locator('[data-row-menu] [data-menu-action="history"]').click();
      await page.waitForFunction(() => window.Chart?.getChart(document.querySelector('[data-history="counters"]')), null, { timeout: 15000 });
    }
    await sleep(1000); // let the first render settle

    // Two readings of the same counters: durations as time passed (what the user waits through,
    // stretched when other programs take the processor) and as the main thread's own CPU time.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const cpu = await page.context().newCDPSession(page);
    await cpu.send('Performance.enable', { timeDomain: 'threadTicks' });
    const before = await metrics(cdp);
    const beforeCpu = await metrics(cpu);
    const wallStart = performance.now();

    // The load: RATE PUTs a second on a fixed schedule, each a plausible refresh of one profile;
    // every tenth raises a counter, so the alerts work too.
    const total = Math.round(SECONDS * RATE);
    const counters = new Map();
    const inFlight = new Set();
    let sent = 0;
    let failed = 0;
    for (let n = 0; n < total; n += 1) {
      const due = wallStart + (n * 1000) / RATE;
      const wait = due - performance.now();
      if (wait > 0) await sleep(wait);
      const id = CHARTS && n % 10 === 5 ? ids[0] : ids[(n * 7919) % ids.length];
      const chats = counters.get(id) || 0;
      const rise = n % 10 === 0;
      if (rise) counters.set(id, chats + 1);
      const body = {
        Loggenin: n % 17 === 0 ? -2 : 1,
        StoreName: `Toko ${id}`,
        Saldo: (n * 1013) % 5000000,
        NotifOrderPending: n % 5,
        NotifChat: rise ? chats + 1 : chats,
        LastCheck: stampNow(),
      };
      const request = program.api('PUT', `/api/profiles/${id}`, body)
        .then((answer) => { if (answer.status !== 200) failed += 1; else sent += 1; })
        .catch(() => { failed += 1; })
        .finally(() => inFlight.delete(request));
      inFlight.add(request);
    }
    await Promise.all(inFlight);
    // Every broadcast reaches the page within a few drain ticks.
    const drainEnd = performance.now() + 5000;
    while (received < sent && performance.now() < drainEnd) await sleep(50);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const wallMs = performance.now() - wallStart;
    const after = await metrics(cdp);
    const afterCpu = await metrics(cpu);

    const delta = (name) => (after[name] || 0) - (before[name] || 0);
    const deltaCpu = (name) => (afterCpu[name] || 0) - (beforeCpu[name] || 0);
    const wallSeconds = wallMs / 1000;
    const task = delta('TaskDuration');
    const script = delta('ScriptDuration');
    const layout = delta('LayoutDuration');
    const style = delta('RecalcStyleDuration');
    const ratio = task / wallSeconds;

    const shownRows = await page.locator('tr[data-profile-id]').count();
    const problems = page.problems.length;
    console.log(`profiles in the table        ${shownRows}`);
    console.log(`PUTs answered / failed       ${sent} / ${failed} in ${SECONDS} s (${RATE}/s asked)`);
    console.log(`UPDATED_PROFILE received     ${received}`);
    console.log(`wall time                    ${wallSeconds.toFixed(2)} s`);
    console.log(`main thread busy (tasks)     ${task.toFixed(3)} s`);
    console.log(`  of which script            ${script.toFixed(3)} s`);
    console.log(`  of which layout            ${layout.toFixed(3)} s`);
    console.log(`  of which style             ${style.toFixed(3)} s`);
    console.log(`main thread CPU (tasks)      ${deltaCpu('TaskDuration').toFixed(3)} s  (ratio ${(deltaCpu('TaskDuration') / wallSeconds).toFixed(4)})`);
    console.log(`page errors                  ${problems}`);
    console.log(`ratio (busy / wall)          ${ratio.toFixed(4)}  (target <= ${TARGET.toFixed(2)}: ${ratio <= TARGET ? 'met' : 'NOT met'})`);
    process.exitCode = received < sent || problems > 0 ? 1 : 0;
  } finally {
    if (browser) await browser.close();
    await program.stop();
  }
}

await main();
