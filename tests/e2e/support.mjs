// Shared by the page tests: the real program in its own folders, and headless Chromium, set up
// before a suite's tests and ended after them by pageSuite:
//
//   describe('…', () => {
//     let program;
//     let page;
//     pageSuite(async (suite) => {
//       program = await suite.program();
//       page = await suite.page();
//     });
//     test('…', async () => { … });
//   });
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm, symlink, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { chromium } from 'playwright-core';

export const CHROMIUM = '/usr/bin/chromium';
export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// The program's own window in tests: no screen, and none of Chromium's calls home.
export const BROWSER_WINDOW_ARGS = '--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync --window-size=1200,900';

export function programBinary() {
  const binary = process.env.KIOSDECK_BINARY;
  if (!binary) throw new Error('KIOSDECK_BINARY must name the kiosdeck program to test');
  return resolve(binary);
}

// A loopback port that was free a moment ago.
export function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

async function waitFor(check, what, limitMs) {
  const end = Date.now() + limitMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await sleep(25);
  }
}

// Starts the program silent on a free port, with config.json in a fresh working folder and its
// own APPDATA and TEMP, and resolves once it answers HTTP. `config` adds keys to config.json.
// `browser`: give the program Debian's ChromeDriver in its driver folder and a headless window,
// for tests that open profiles in the program's browser window.
export async function startProgram({ config = {}, words = ['silent'], env = {}, browser = false } = {}) {
  const root = await mkdtemp(join(tmpdir(), 'kiosdeck-e2e-'));
  const work = join(root, 'work');
  const data = join(root, 'appdata');
  const temp = join(root, 'temp');
  await Promise.all([work, data, temp].map((dir) => mkdir(dir, { recursive: true })));
  const port = await freePort();
  await writeFile(join(work, 'config.json'), JSON.stringify({ port, ...config }));
  if (browser) {
    await mkdir(join(work, 'driver'));
    await symlink('/usr/bin/chromedriver', join(work, 'driver', 'chromedriver'));
    env = { KIOSDECK_CHROME_EXTRA_ARGS: BROWSER_WINDOW_ARGS, ...env };
  }

  let child;
  let output = '';
  let exited;
  let exitCode = null;
  // One run of the program in these folders; halt() and resume() make further runs.
  const spawnRun = () => {
    exitCode = null;
    child = spawn(programBinary(), words, {
      cwd: work,
      env: { ...process.env, APPDATA: data, TEMP: temp, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    child.stdout.on('data', (chunk) => { output += chunk; });
    child.stderr.on('data', (chunk) => { output += chunk; });
    exited = new Promise((done) => child.once('exit', (code, signal) => done(code ?? 128)));
    exited.then((code) => { exitCode = code; });
  };
  const untilServing = async () => {
    await waitFor(() => exitCode !== null || output.includes(`Ready on port ${port}`), 'the program to start', 30000);
    if (exitCode !== null) throw new Error(`the program ended with ${exitCode}:\n${output}`);
    await waitFor(async () => {
      try {
        return (await fetch(url + '/')).ok;
      } catch {
        return false;
      }
    }, 'the program to serve', 30000);
  };
  // Ctrl+C, and the exit code once the program is gone (killed after 30 s).
  const interrupt = async () => {
    if (exitCode === null) child.kill('SIGINT');
    // An unreferenced timer: it must not keep the test process alive once the program is gone.
    const code = await Promise.race([exited, sleep(30000, null, { ref: false })]);
    if (code === null) {
      child.kill('SIGKILL');
      await exited;
    }
    return code;
  };
  spawnRun();

  const url = `http://localhost:${port}`;
  const program = {
    port,
    url,
    root,
    work,
    data,
    temp,
    output: () => output,
    // The API from the test's side, to check what the page did.
    async api(method, path, body) {
      const response = await fetch(url + path, {
        method,
        headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await response.text();
      return { status: response.status, text, json: () => JSON.parse(text) };
    },
    // Ctrl+C; resolves with the exit code and removes the folders.
    async stop() {
      const code = await interrupt();
      await rm(root, { recursive: true, force: true });
      return code;
    },
    // Ctrl+C keeping the folders, so that resume() starts the program again on the same port
    // with the same database; resolves with the exit code.
    halt: () => interrupt(),
    async resume() {
      output = '';
      spawnRun();
      await untilServing();
    },
    // The program's database file (the program should be halted while something else writes it).
    databasePath: join(data, 'KiosDeck', 'database.db'),
  };

  try {
    await untilServing();
  } catch (error) {
    await program.stop();
    throw error;
  }
  return program;
}

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
}

// A page of its own (a fresh browser context) showing the program's interface, resolved once its
// live channel is connected. page.problems collects script errors and console errors.
// `context` holds options of the browser context (permissions, viewport); `init` is a script run
// in the page before the page's own scripts.
export async function openPage(browser, program, path = '/', { context: contextOptions = {}, init } = {}) {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(`pageerror: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') page.problems.push(`console: ${message.text()}`);
  });
  await page.goto(program.url + path);
  await page.locator('#connection[data-state="open"]').waitFor({ timeout: 15000 });
  return page;
}

// In narrow windows the list's tools fold behind one button; open it when it shows.
export async function showListTools(page) {
  const toggle = page.locator('[data-layout="more-tools"]');
  if (await toggle.isVisible() && (await toggle.getAttribute('aria-expanded')) !== 'true') await toggle.click();
}

// The set-up and clean-up of one suite. `setUp(suite)` runs before the suite's tests and starts
// what they need through `suite`; after them everything it started is ended, the last started
// first, whatever failed meanwhile, and the program must have ended with exit code 0.
//   suite.program(options)  startProgram(options); the pages below open on this program
//   suite.browser()         the suite's headless Chromium, launched at the first call
//   suite.page(path, options)  openPage(browser, program, path, options)
//   suite.fake(server)      a server playing an outside service, closed after the program; gives it back
//   suite.atEnd(cleanUp)    any other clean-up, run in the same order
export function pageSuite(setUp) {
  const cleanUps = [];
  let program = null;
  let browser = null;
  const suite = {
    async program(options) {
      program = await startProgram(options);
      cleanUps.push(async () => assert.equal(await program.stop(), 0));
      return program;
    },
    async browser() {
      if (!browser) {
        browser = await launchBrowser();
        cleanUps.push(() => browser.close());
      }
      return browser;
    },
    async page(path = '/', options = {}) {
      return openPage(await suite.browser(), program, path, options);
    },
    fake(server) {
      cleanUps.push(() => server.close());
      return server;
    },
    atEnd(cleanUp) {
      cleanUps.push(cleanUp);
    },
  };
  before(() => setUp(suite));
  after(async () => {
    let failure = null;
    for (const cleanUp of cleanUps.reverse()) {
      try {
        await cleanUp();
      } catch (error) {
        failure ??= error;
      }
    }
    if (failure) throw failure;
  });
}
