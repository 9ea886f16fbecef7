// Shared by the page tests: the real program in its own folders, and headless Chromium.
//
//   const program = await startProgram();
//   const browser = await launchBrowser();
//   const page = await openPage(browser, program);
//   ...
//   await browser.close();
//   await program.stop();
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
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
export async function startProgram({ config = {}, words = ['silent'], env = {} } = {}) {
  const root = await mkdtemp(join(tmpdir(), 'kiosdeck-e2e-'));
  const work = join(root, 'work');
  const data = join(root, 'appdata');
  const temp = join(root, 'temp');
  await Promise.all([work, data, temp].map((dir) => mkdir(dir, { recursive: true })));
  const port = await freePort();
  await writeFile(join(work, 'config.json'), JSON.stringify({ port, ...config }));

  const child = spawn(programBinary(), words, {
    cwd: work,
    env: { ...process.env, APPDATA: data, TEMP: temp, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  const exited = new Promise((done) => child.once('exit', (code, signal) => done(code ?? 128)));
  let exitCode = null;
  exited.then((code) => { exitCode = code; });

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
      if (exitCode === null) child.kill('SIGINT');
      // An unreferenced timer: it must not keep the test process alive once the program is gone.
      const code = await Promise.race([exited, sleep(30000, null, { ref: false })]);
      if (code === null) {
        child.kill('SIGKILL');
        await exited;
      }
      await rm(root, { recursive: true, force: true });
      return code;
    },
  };

  try {
    await waitFor(() => exitCode !== null || output.includes(`Ready on port ${port}`), 'the program to start', 30000);
    if (exitCode !== null) throw new Error(`the program ended with ${exitCode}:\n${output}`);
    await waitFor(async () => {
      try {
        return (await fetch(url + '/')).ok;
      } catch {
        return false;
      }
    }, 'the program to serve', 30000);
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
export async function openPage(browser, program, path = '/') {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(`pageerror: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') page.problems.push(`console: ${message.text()}`);
  });
  await page.goto(program.url + path);
  await page.locator('#connection[data-state="open"]').waitFor({ timeout: 15000 });
  return page;
}
