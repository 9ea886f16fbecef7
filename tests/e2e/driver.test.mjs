// The Browser section as a seller uses it: the installed browser's version beside an older driver,
// the "needs update" badge, one click, the download's progress, the answer, and the new driver's
// version, from a loopback HTTPS download source signed by a throw-away CA.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmod, mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { CHROMIUM, pageSuite } from './support.mjs';
import { startDriverSource, zipArchive } from './driver_source.mjs';

// Stands in for a driver of another release: it only answers --version.
const driverScript = (version) => `#!/bin/sh\necho 'ChromeDriver ${version} (test)'\n`;

describe('browser section', () => {
  let source;
  let program;
  let page;
  let major;

  const section = () => page.locator('[data-driver="panel"]');
  const part = (name) => section().locator(`[data-driver="${name}"]`);

  pageSuite(async (suite) => {
    const { stdout } = await promisify(execFile)(CHROMIUM, ['--version']);
    major = /Chrom(?:e|ium) (\d+)\./.exec(stdout)[1];
    const release = `${major}.0.1.2`;
    source = suite.fake(await startDriverSource({
      versions: ['92.0.4515.43', release, `${major}.0.1.1`],
      archives: {
        [`/${release}/chromedriver_linux64.zip`]: zipArchive([
          { name: 'chromedriver', content: driverScript(release), mode: 0o755 },
          { name: 'LICENSE.chromedriver', content: 'x'.repeat(400000) },
        ]),
      },
    }));
    program = await suite.program({ env: source.env });
    await mkdir(join(program.work, 'driver'), { recursive: true });
    const driver = join(program.work, 'driver', 'chromedriver');
    await writeFile(driver, driverScript('92.0.4515.43'));
    await chmod(driver, 0o755);
    page = await suite.page();
  });

  test('an older driver is brought to the browser version in one click', async () => {
    // The versions are read once the section comes into sight.
    await section().scrollIntoViewIfNeeded();
    await page.locator('[data-driver="panel"][data-driver-state="ready"]').waitFor({ timeout: 30000 });
    assert.equal(await part('driver').textContent(), '92.0.4515.43');
    assert.match(await part('browser').textContent(), new RegExp(`^${major}\\.`));
    assert.equal(await part('badge').isVisible(), true);
    assert.equal(await part('system').isVisible(), false);

    const button = part('update');
    await button.click();
    assert.equal(await button.isDisabled(), true);
    await part('progress-box').waitFor({ state: 'visible' });
    // Live messages move the bar while the archive arrives piece by piece.
    await page.waitForFunction(() => {
      const bar = document.querySelector('[data-driver="progress"]');
      return bar && bar.max > 1 && bar.value > 0 && bar.value < bar.max;
    }, null, { timeout: 20000 });
    assert.equal(await button.isDisabled(), true, 'the button stays disabled while the update runs');

    await page.waitForFunction(() => document.querySelector('[data-driver="message"]')?.textContent === 'Chromedriver berhasil diperbarui.', null, { timeout: 30000 });
    await page.waitForFunction((v) => document.querySelector('[data-driver="driver"]')?.textContent === v, `${major}.0.1.2`, { timeout: 30000 });
    assert.equal(await part('badge').isVisible(), false);
    assert.equal(await part('progress-box').isVisible(), false);
    assert.equal(await button.isDisabled(), false);
    assert.deepEqual(page.problems, []);
  });
});

describe('browser section after a failed read', () => {
  let program;
  let page;

  const section = () => page.locator('[data-driver="panel"]');
  const part = (name) => section().locator(`[data-driver="${name}"]`);

  pageSuite(async (suite) => {
    program = await suite.program();
    await mkdir(join(program.work, 'driver'), { recursive: true });
    const driver = join(program.work, 'driver', 'chromedriver');
    await writeFile(driver, driverScript('92.0.4515.43'));
    await chmod(driver, 0o755);
    // A short window, so the section is out of sight until the test scrolls to it.
    page = await suite.page('/', { context: { viewport: { width: 1200, height: 500 } } });
  });

  test('the seller reads the versions again without reloading the page', async () => {
    assert.equal(await section().getAttribute('data-driver-state'), null, 'nothing read before the section is in sight');
    // The program is away (restarting) when the section comes into sight: the read fails.
    assert.equal(await program.halt(), 0);
    await section().scrollIntoViewIfNeeded();
    await part('retry').waitFor({ state: 'visible', timeout: 15000 });
    assert.equal(await part('message').textContent(), 'Versi browser dan chromedriver tidak dapat dibaca.');
    assert.equal(await part('update').isDisabled(), true);

    await program.resume();
    await part('retry').click();
    await page.waitForFunction(() => document.querySelector('[data-driver="driver"]')?.textContent === '92.0.4515.43', null, { timeout: 30000 });
    assert.match(await part('browser').textContent(), /^\d+\./);
    assert.equal(await part('update').isDisabled(), false, 'the update can be asked for now');
    assert.equal(await part('retry').isVisible(), false);
    assert.equal(await part('message').isVisible(), false);
    // The refused connections while the program was away are the only complaints.
    assert.deepEqual(page.problems.filter((p) => !/ERR_CONNECTION_REFUSED|WebSocket/.test(p)), []);
  });
});
