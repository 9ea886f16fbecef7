// kiosdeck.exe from the Windows archive, run under Wine as a seller would run it: it starts, serves
// the page and the profiles API, checks the Shopee profile through its session file against the
// seller-centre fake (a Windows program of its own beside it), and ends in order on Ctrl+C; and
// closing its console window runs the same shutdown.
//
// Wine turns a SIGINT to its process into the console's Ctrl+C event (CTRL_C_EVENT), the event a
// Ctrl+C in the program's console window raises on Windows. The closing of the window
// (CTRL_CLOSE_EVENT) is raised by windows_console_close.exe, as the system raises it.
//
// KIOSDECK_WINDOWS_ZIP names the archive, KIOSDECK_WINDOWS_FIXTURE the fixture program,
// KIOSDECK_WINDOWS_CONSOLE_CLOSE the console-closing helper; WINEPREFIX the Wine folder whose
// %APPDATA% and %TEMP% the program uses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const zip = process.env.KIOSDECK_WINDOWS_ZIP;
const fixture = process.env.KIOSDECK_WINDOWS_FIXTURE;
const consoleClose = process.env.KIOSDECK_WINDOWS_CONSOLE_CLOSE;
const env = { ...process.env, WINEDEBUG: '-all' };

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The first line of a child's output that matches, or a failure after `ms`.
function lineMatching(child, pattern, ms) {
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`no line matching ${pattern} within ${ms} ms`)), ms);
    lines.on('line', (line) => {
      const match = line.match(pattern);
      if (match) {
        clearTimeout(timer);
        resolve(match);
      }
    });
  });
}

function exited(child, ms) {
  return new Promise((resolve, reject) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => reject(new Error(`still running after ${ms} ms`)), ms);
    child.once('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

async function getJson(port, target) {
  const reply = await fetch(`http://127.0.0.1:${port}${target}`);
  assert.equal(reply.status, 200);
  return reply.json();
}

async function answering(port, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    try {
      return await getJson(port, '/api/profiles');
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

// The archive unpacked into a folder of the test's own, with a config.json that names a free port.
async function unpackedArchive(t) {
  assert.ok(zip && fs.existsSync(zip), 'KIOSDECK_WINDOWS_ZIP names the archive');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kiosdeck-wine-'));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  execFileSync('unzip', ['-q', zip, '-d', work]);
  const folder = path.join(work, 'KiosDeck');
  const port = await freePort();
  fs.writeFileSync(path.join(folder, 'config.json'), JSON.stringify({ port }));
  return { folder, port };
}

// kiosdeck.exe started from its folder as a seller starts it; `output()` is what it printed so far.
function startProgram(t, folder, extraEnv = {}) {
  const program = spawn('wine', ['kiosdeck.exe', 'silent', 'dbglog'], {
    cwd: folder,
    env: { ...env, ...extraEnv },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let output = '';
  program.stdout.on('data', (chunk) => (output += chunk));
  t.after(() => program.kill('SIGKILL'));
  return { program, output: () => output };
}

test('kiosdeck.exe from the archive serves, checks a Shopee profile and ends on Ctrl+C', async (t) => {
  assert.ok(fixture && fs.existsSync(fixture), 'KIOSDECK_WINDOWS_FIXTURE names the fixture program');
  const { folder, port } = await unpackedArchive(t);
  for (const part of ['kiosdeck.exe', 'html/main.html', 'data/notification.wav', 'driver', 'BACA-SAYA.txt'])
    assert.ok(fs.existsSync(path.join(folder, part)), `${part} is in the archive`);

  // The fixture starts over the program's data in the Wine user's %APPDATA% and writes profile 1's
  // session (profile 1 is the default Shopee profile).
  const shopee = spawn('wine', [fixture, '1'], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  t.after(() => {
    shopee.stdin.end();
    shopee.kill();
  });
  const [, origin] = await lineMatching(shopee, /^origin (\S+)/, 60000);

  const { program, output } = startProgram(t, folder, { KIOSDECK_SHOPEE_SELLER_ORIGIN: origin });
  const profiles = await answering(port, 60000);
  assert.deepEqual(
    profiles.map((p) => p.Type),
    ['shopee', 'bukalapak', 'tokopedia'],
  );
  const page = await fetch(`http://127.0.0.1:${port}/`);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /<html/i);

  const checked = await getJson(port, '/api/profile/1/refresh_status');
  assert.equal(checked.success, true, JSON.stringify(checked));
  assert.equal(checked.data.StoreName, 'Toko Maju Jaya');
  assert.equal(checked.data.Saldo, 150000);
  const stored = await getJson(port, '/api/profiles/1');
  assert.equal(stored.StoreName, 'Toko Maju Jaya');

  program.kill('SIGINT');
  assert.equal(await exited(program, 20000), 0);
  assert.match(output(), /exiting\.\.\.[\s\S]*exit success/);
  assert.match(fs.readFileSync(path.join(folder, 'kiosdeck.log'), 'utf8'), /\troot\t/);
});

test('closing the console window of kiosdeck.exe runs the normal shutdown', async (t) => {
  assert.ok(consoleClose && fs.existsSync(consoleClose), 'KIOSDECK_WINDOWS_CONSOLE_CLOSE names the helper');
  const { folder, port } = await unpackedArchive(t);
  const { program, output } = startProgram(t, folder);
  await answering(port, 60000);

  const closed = execFileSync('wine', [consoleClose, 'kiosdeck.exe'], { env, encoding: 'utf8' });
  assert.match(closed, /^closed \d+/);
  assert.equal(await exited(program, 20000), 0);
  assert.match(output(), /exiting\.\.\.[\s\S]*exit success/);
});
