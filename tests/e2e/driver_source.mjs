// A loopback HTTPS download source for browser drivers, trusted through a throw-away CA made with
// the openssl command: the downloads index page and the storage with each archive's MD5 published
// in x-goog-hash, as the real storage does.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { createServer } from 'node:https';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { crc32 } from 'node:zlib';

const run = promisify(execFile);

// A CA and a certificate it signed for 127.0.0.1, as PEM files in a fresh folder.
async function makePki() {
  const dir = await mkdtemp(join(tmpdir(), 'kiosdeck-pki-'));
  const file = (name) => join(dir, name);
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  await run('openssl', ['req', '-x509', ...ec, '-keyout', file('ca.key'), '-out', file('ca.pem'), '-days', '2',
    '-subj', '/CN=KiosDeck test CA', '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign']);
  await run('openssl', ['req', ...ec, '-keyout', file('server.key'), '-out', file('server.csr'), '-subj', '/CN=127.0.0.1']);
  await writeFile(file('ext.cnf'), 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n');
  await run('openssl', ['x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-days', '2', '-extfile', file('ext.cnf'), '-out', file('server.pem')]);
  return { dir, caFile: file('ca.pem'), cert: await readFile(file('server.pem')), key: await readFile(file('server.key')) };
}

// A stored (uncompressed) zip archive; each entry {name, content, mode} keeps its Unix mode.
export function zipArchive(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, content, mode = 0o644 } of entries) {
    const nameBytes = Buffer.from(name);
    const data = Buffer.from(content);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x21, 12); // 1 January 1980
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE((3 << 8) | 20, 4); // made on Unix
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x21, 14);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(((0o100000 | mode) << 16) >>> 0, 38);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// Serves `archives` ({path: Buffer}) in `pieces` parts `pauseMs` apart, so a page sees the
// download go on; the index lists `versions` in order.
export async function startDriverSource({ versions, archives, pieces = 8, pauseMs = 150 }) {
  const pki = await makePki();
  const index = versions.map((v) => `<li><a href="/index.html?path=${v}/" target="_blank">ChromeDriver ${v}</a></li>`).join('\n');
  const server = createServer({ cert: pki.cert, key: pki.key }, async (request, response) => {
    const path = new URL(request.url, 'https://127.0.0.1').pathname;
    if (path === '/index.html') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(`<!DOCTYPE html><html><body><ul>\n${index}\n</ul></body></html>`);
      return;
    }
    const archive = archives[path];
    if (!archive) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    const md5 = createHash('md5').update(archive).digest('base64');
    response.writeHead(200, {
      'Content-Type': 'application/zip',
      'Content-Length': archive.length,
      'x-goog-hash': ['crc32c=AAAAAA==', `md5=${md5}`],
    });
    const size = Math.ceil(archive.length / pieces);
    for (let at = 0; at < archive.length; at += size) {
      response.write(archive.subarray(at, at + size));
      await sleep(pauseMs);
    }
    response.end();
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const origin = `https://127.0.0.1:${server.address().port}`;
  return {
    origin,
    caFile: pki.caFile,
    env: {
      KIOSDECK_DRIVER_INDEX_URL: `${origin}/index.html`,
      KIOSDECK_DRIVER_STORAGE_ORIGIN: origin,
      KIOSDECK_DRIVER_TESTING_BUILDS_URL: `${origin}/cft/latest-versions-per-milestone-with-downloads.json`,
      KIOSDECK_CA_BUNDLE: pki.caFile,
    },
    async close() {
      server.closeAllConnections();
      await new Promise((done) => server.close(done));
      await rm(pki.dir, { recursive: true, force: true });
    },
  };
}
