// A profile's proxy on the page: typed into the profile dialog and tested through a real tinyproxy,
// a marker on the row, one proxy set for several selected profiles, and the stored password never
// shown back.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer as createHttpServer } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { freePort, openPage, pageSuite } from './support.mjs';

const ECHOED = '198.51.100.23';
const PROXY_USER = 'penjual';
const PROXY_PASSWORD = 'rahasia-Proxy-91';

const row = (page, id) => page.locator(`tr[data-profile-id="${id}"]`);

const accepts = (port) => new Promise((done) => {
  const socket = connect(port, '127.0.0.1');
  socket.once('connect', () => { socket.destroy(); done(true); });
  socket.once('error', () => done(false));
});

// tinyproxy with Basic authentication on a free loopback port.
async function startTinyproxy(folder) {
  const port = await freePort();
  const config = join(folder, 'tinyproxy.conf');
  await writeFile(config, [
    `Port ${port}`, 'Listen 127.0.0.1', 'Timeout 30', `LogFile "${join(folder, 'tinyproxy.log')}"`, 'LogLevel Info',
    'Allow 127.0.0.1', 'DisableViaHeader Yes', `BasicAuth ${PROXY_USER} ${PROXY_PASSWORD}`, '',
  ].join('\n'));
  const child = spawn('/usr/bin/tinyproxy', ['-d', '-c', config], { stdio: 'ignore' });
  for (let i = 0; i < 400 && !(await accepts(port)); i += 1) await sleep(25);
  return { port, stop: () => child.kill('SIGTERM') };
}

// The address echo: answers every request with the address it "sees".
function startEcho() {
  return new Promise((done) => {
    const server = createHttpServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify({ ip: ECHOED }));
    });
    server.listen(0, '127.0.0.1', () => done(server));
  });
}

describe('proxy per profile', () => {
  let folder;
  let proxy;
  let echo;
  let program;
  let browser;
  let page;
  const ids = [];

  pageSuite(async (suite) => {
    folder = await mkdtemp(join(tmpdir(), 'kiosdeck-e2e-proxy-'));
    suite.atEnd(() => rm(folder, { recursive: true, force: true }));
    proxy = await startTinyproxy(folder);
    suite.atEnd(() => proxy.stop());
    echo = suite.fake(await startEcho());
    program = await suite.program({ env: { KIOSDECK_PROXY_ECHO_URL: `http://127.0.0.1:${echo.address().port}/ip` } });
    for (const i of [1, 2, 3]) {
      const created = (await program.api('POST', '/api/profiles', { Name: `Toko Proxy ${i}`, Type: 'shopee', Username: `budi${i}` })).json();
      ids.push(String(created.Id));
    }
    browser = await suite.browser();
    page = await suite.page();
    await row(page, ids.at(-1)).waitFor();
  });

  const openEditor = async (id) => {
    await row(page, id).getByRole('button', { name: /^Aksi lain/ }).click();
    await page.getByRole('menuitem', { name: 'Ubah' }).click();
    await page.locator('[data-profiles="dialog"]').waitFor();
  };

  test('a proxy typed in the dialog is tested through tinyproxy, marked on the row and shown masked', async () => {
    await openEditor(ids[0]);
    const field = page.locator('[data-profiles="dialog"]').getByLabel('Proxy', { exact: true });
    await field.fill(`http://${PROXY_USER}:${PROXY_PASSWORD}@127.0.0.1:${proxy.port}`);
    await page.getByRole('button', { name: 'Tes proxy' }).click();
    const result = page.locator('[data-proxy="result"]');
    await result.filter({ hasText: ECHOED }).waitFor({ timeout: 20000 });
    assert.match(await result.textContent(), new RegExp(`alamat terlihat ${ECHOED.replaceAll('.', '\\.')}, \\d+ ms`));
    // Tested means stored: the field now shows the masked form, the password never comes back.
    assert.equal(await field.inputValue(), `http://${PROXY_USER}:***@127.0.0.1:${proxy.port}`);
    await page.locator('[data-profiles="save"]').click();
    await page.locator('[data-profiles="dialog"]').waitFor({ state: 'hidden' });

    const mark = row(page, ids[0]).locator('.proxy-mark');
    await mark.waitFor();
    assert.equal(await mark.getAttribute('title'), `Lewat proxy http://${PROXY_USER}:***@127.0.0.1:${proxy.port}`);
    assert.equal(await row(page, ids[1]).locator('.proxy-mark').isVisible(), false);
    assert.equal((await page.content()).includes(PROXY_PASSWORD), false);

    // Saving the dialog again with the masked text keeps the stored password: the test still passes.
    await openEditor(ids[0]);
    assert.equal(await field.inputValue(), `http://${PROXY_USER}:***@127.0.0.1:${proxy.port}`);
    await page.getByRole('button', { name: 'Tes proxy' }).click();
    await result.filter({ hasText: ECHOED }).waitFor({ timeout: 20000 });
    await page.locator('[data-profiles="cancel"]').click();
  });

  test('a wrong password and a malformed text are told apart in the dialog', async () => {
    await openEditor(ids[1]);
    const field = page.locator('[data-profiles="dialog"]').getByLabel('Proxy', { exact: true });
    const result = page.locator('[data-proxy="result"]');
    await field.fill(`http://${PROXY_USER}:salah@127.0.0.1:${proxy.port}`);
    await page.getByRole('button', { name: 'Tes proxy' }).click();
    await result.filter({ hasText: 'Proxy menolak nama pengguna atau kata sandi.' }).waitFor({ timeout: 20000 });

    await field.fill('ftp://127.0.0.1:21');
    await page.locator('[data-profiles="save"]').click();
    const error = page.locator('[data-profiles="form-error"]');
    await error.filter({ hasText: 'Skema proxy tidak dikenal' }).waitFor();
    // The refused text stored nothing: the proxy typed before it stays.
    assert.equal((await program.api('GET', `/api/proxies/${ids[1]}`)).json().data.proxy, `http://${PROXY_USER}:***@127.0.0.1:${proxy.port}`);
    await page.locator('[data-profiles="cancel"]').click();
  });

  test('one proxy is set for the selected profiles at once, and an empty one removes it', async () => {
    for (const id of [ids[1], ids[2]]) await row(page, id).locator('input[type="checkbox"]').check();
    const bulk = page.locator('[data-proxy="bulk"]');
    assert.equal(await bulk.textContent(), 'Atur proxy (2)');
    await bulk.click();
    const dialog = page.locator('[data-proxy="bulk-dialog"]');
    await dialog.waitFor();
    await dialog.getByLabel('Proxy').fill('socks5h://10.9.8.7:1080');
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    await dialog.waitFor({ state: 'hidden' });
    for (const id of [ids[1], ids[2]]) {
      await row(page, id).locator('.proxy-mark[title="Lewat proxy socks5h://10.9.8.7:1080"]').waitFor();
      assert.equal((await program.api('GET', `/api/proxies/${id}`)).json().data.proxy, 'socks5h://10.9.8.7:1080');
    }
    assert.equal((await program.api('GET', `/api/proxies/${ids[0]}`)).json().data.proxy, `http://${PROXY_USER}:***@127.0.0.1:${proxy.port}`);

    await bulk.click();
    await dialog.getByLabel('Proxy').fill('http://tanpa-port');
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    await dialog.locator('[data-proxy="bulk-error"]').filter({ hasText: 'Port proxy belum diisi' }).waitFor();
    await dialog.getByLabel('Proxy').fill('');
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    await dialog.waitFor({ state: 'hidden' });
    for (const id of [ids[1], ids[2]]) await row(page, id).locator('.proxy-mark').waitFor({ state: 'hidden' });
  });

  test('another page sees a proxy change live', async () => {
    const other = await openPage(browser, program);
    await row(other, ids[2]).waitFor();
    await program.api('PUT', `/api/proxies/${ids[2]}`, { proxy: 'https://proxy.contoh.id:8443' });
    await row(other, ids[2]).locator('.proxy-mark[title="Lewat proxy https://proxy.contoh.id:8443"]').waitFor({ timeout: 5000 });
    assert.deepEqual(other.problems, []);
    assert.deepEqual(page.problems, []);
    await other.close();
  });
});
