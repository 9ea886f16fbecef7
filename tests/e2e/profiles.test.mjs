// Profile management as a user does it: two pages on the real program, changes made on one seen
// live on the other, and the API checked behind the page's back.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from './support.mjs';

const LIVE_MS = 5000; // generous: the channel drains every 100 ms

const row = (page, id) => page.locator(`tr[data-profile-id="${id}"]`);
const cell = (page, id, field) => row(page, id).locator(`[data-field="${field}"]`);
const ids = (page) => page.locator('tr[data-profile-id]').evaluateAll((rows) => rows.map((r) => r.dataset.profileId));

// An action of a row's menu, picked as a user does.
async function rowAction(page, id, name) {
  await row(page, id).getByRole('button', { name: /^Aksi lain/ }).click();
  await page.getByRole('menuitem', { name, exact: true }).click();
}

async function waitForIds(page, expected) {
  await page.waitForFunction(
    (want) => JSON.stringify([...document.querySelectorAll('tr[data-profile-id]')].map((r) => r.dataset.profileId)) === want,
    JSON.stringify(expected),
    { timeout: LIVE_MS },
  );
}

describe('profile management', () => {
  let program;
  let pageA;
  let pageB;
  const sent = []; // bodies of the page's profile requests, as sent

  pageSuite(async (suite) => {
    program = await suite.program();
    pageA = await suite.page();
    pageB = await suite.page();
    pageA.on('request', (request) => {
      if (request.url().includes('/api/profiles') && request.postData()) sent.push({ method: request.method(), body: JSON.parse(request.postData()) });
    });
    await waitForIds(pageA, ['1', '2', '3']);
    await waitForIds(pageB, ['1', '2', '3']);
  });

  test('lists the stored profiles', async () => {
    assert.equal(await cell(pageA, 1, 'name').textContent(), 'Profile #1');
    assert.equal(await cell(pageA, 2, 'type').textContent(), 'Bukalapak');
    assert.equal(await cell(pageA, 3, 'state').textContent(), 'Belum dicek');
    assert.equal(await pageA.locator('[data-profiles="count"]').textContent(), '3');
  });

  test('a new profile is saved with its password enciphered and appears on the other page', async () => {
    await pageA.getByRole('button', { name: 'Tambah profil' }).click();
    const dialog = pageA.locator('[data-profiles="dialog"]');
    await dialog.waitFor();
    // A name is required before anything is sent.
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    assert.equal(await pageA.locator('[data-profiles="form-error"]').textContent(), 'Nama profil wajib diisi.');
    assert.equal(sent.length, 0);

    await dialog.getByLabel('Nama profil').fill('Toko Élok');
    await dialog.getByLabel('Marketplace').selectOption('tokopedia');
    await dialog.getByLabel('Nama pengguna').fill('budi@contoh.id');
    const password = dialog.getByLabel('Kata sandi');
    assert.equal(await password.getAttribute('type'), 'password');
    await password.fill('rahasia123');
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    await dialog.waitFor({ state: 'hidden' });

    await row(pageA, 4).waitFor();
    await row(pageB, 4).waitFor({ timeout: LIVE_MS }); // no reload: the live message did it
    assert.equal(await cell(pageB, 4, 'name').textContent(), 'Toko Élok');
    assert.equal(await cell(pageB, 4, 'type').textContent(), 'Tokopedia');
    assert.equal(await cell(pageB, 4, 'username').textContent(), 'budi@contoh.id');

    assert.deepEqual(sent.at(-1), {
      method: 'POST',
      body: { Name: 'Toko Élok', Type: 'tokopedia', Username: 'budi@contoh.id', _RawPassword: 'rahasia123' },
    });
    const stored = (await program.api('GET', '/api/profiles/4')).json();
    assert.equal(stored.Password.length, 128);
    assert.ok(!stored.Password.includes('rahasia123'));
    for (const page of [pageA, pageB]) {
      const text = await page.content();
      assert.ok(!text.includes('rahasia123'), 'the plain password is not on the page');
      assert.ok(!text.includes(stored.Password), 'the cipher text is not on the page');
    }
  });

  test('an edit keeps the stored password unless a new one is typed, and shows on the other page', async () => {
    const before = (await program.api('GET', '/api/profiles/4')).json();
    await rowAction(pageA, 4, 'Ubah');
    const dialog = pageA.locator('[data-profiles="dialog"]');
    await dialog.waitFor();
    assert.equal(await dialog.getByLabel('Nama profil').inputValue(), 'Toko Élok');
    assert.equal(await dialog.getByLabel('Marketplace').inputValue(), 'tokopedia');
    assert.equal(await dialog.getByLabel('Nama pengguna').inputValue(), 'budi@contoh.id');
    assert.equal(await dialog.getByLabel('Kata sandi').inputValue(), '', 'the password is never shown back');

    await dialog.getByLabel('Nama profil').fill('Toko Ganti');
    await dialog.getByLabel('Marketplace').selectOption('shopee');
    await dialog.getByRole('button', { name: 'Simpan' }).click();
    await dialog.waitFor({ state: 'hidden' });

    await pageB.waitForFunction(
      () => document.querySelector('tr[data-profile-id="4"] [data-field="name"]')?.textContent === 'Toko Ganti',
      null,
      { timeout: LIVE_MS },
    );
    assert.equal(await cell(pageB, 4, 'type').textContent(), 'Shopee');
    assert.deepEqual(sent.at(-1), { method: 'PUT', body: { Name: 'Toko Ganti', Type: 'shopee', Username: 'budi@contoh.id' } });
    const after = (await program.api('GET', '/api/profiles/4')).json();
    assert.equal(after.Password, before.Password);

    // A new password typed on the other page replaces the stored one.
    await rowAction(pageB, 4, 'Ubah');
    const dialogB = pageB.locator('[data-profiles="dialog"]');
    await dialogB.getByLabel('Kata sandi').fill('baru456');
    await dialogB.getByRole('button', { name: 'Simpan' }).click();
    await dialogB.waitFor({ state: 'hidden' });
    const changed = (await program.api('GET', '/api/profiles/4')).json();
    assert.notEqual(changed.Password, before.Password);
    assert.equal(changed.Password.length, 128);
  });

  test('a change made outside the pages shows on both', async () => {
    const reply = await program.api('PUT', '/api/profiles/2', { Name: 'Dari luar', Saldo: '250000' });
    assert.equal(reply.status, 200);
    for (const page of [pageA, pageB]) {
      await page.waitForFunction(
        () => document.querySelector('tr[data-profile-id="2"] [data-field="name"]')?.textContent === 'Dari luar',
        null,
        { timeout: LIVE_MS },
      );
      assert.equal(await cell(page, 2, 'saldo').textContent(), 'Rp 250.000');
    }
  });

  test('deleting one profile and then several removes them on both pages', async () => {
    await rowAction(pageA, 4, 'Hapus');
    const confirm = pageA.locator('[data-profiles="confirm"]');
    await confirm.waitFor();
    assert.match(await confirm.textContent(), /Toko Ganti/);
    await confirm.getByRole('button', { name: 'Hapus' }).click();
    await waitForIds(pageA, ['1', '2', '3']);
    await waitForIds(pageB, ['1', '2', '3']);
    assert.equal((await program.api('GET', '/api/profiles/4')).text, 'null');

    await row(pageB, 1).getByRole('checkbox').check();
    await row(pageB, 3).getByRole('checkbox').check();
    await pageB.getByRole('button', { name: 'Hapus yang dipilih (2)' }).click();
    const confirmB = pageB.locator('[data-profiles="confirm"]');
    await confirmB.getByRole('button', { name: 'Hapus' }).click();
    await waitForIds(pageB, ['2']);
    await waitForIds(pageA, ['2']);
    assert.deepEqual((await program.api('GET', '/api/profiles')).json().map((r) => r.Id), [2]);
    assert.deepEqual(await ids(pageA), ['2']);
  });

  test('the pages met no script error', () => {
    assert.deepEqual([...pageA.problems, ...pageB.problems], []);
  });
});
