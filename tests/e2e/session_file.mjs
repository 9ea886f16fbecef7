// Writes a profile's session file as the program reads it: a byte-coded stream of the cookie
// list, space-padded and enciphered with AES-128-CBC under the session key, behind a header of
// the stream's length (8 bytes, little-endian) and the IV. Lets a test hand the program a
// logged-in marketplace session without a browser.
//
//   await writeSessionFile(program.data, 1, [{ domain: '127.0.0.1', name: 'SPC_CDS', path: '/', value: 'cds' }]);
import { createCipheriv, randomBytes } from 'node:crypto';
import { mkdir, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';

export const DEFAULT_SESSION_KEY = '3c91a7e05b28d64f0e7a19c2b85d36f4';

const OP = {
  PROTOCOL: 0x80,
  NEW_LIST: 0x5d,
  NEW_MAP: 0x7d,
  MARK: 0x28,
  MEMO_PUT: 0x71,
  MEMO_PUT_LONG: 0x72,
  TEXT: 0x58,
  INT_U8: 0x4b,
  INT_U16: 0x4d,
  INT_S32: 0x4a,
  INT_VAR: 0x8a,
  REAL: 0x47,
  TRUE: 0x88,
  FALSE: 0x89,
  NULL: 0x4e,
  SET_ITEM: 0x73,
  SET_ITEMS: 0x75,
  APPEND: 0x61,
  APPENDS: 0x65,
  STOP: 0x2e,
};

const BATCH = 1000;

class StreamWriter {
  constructor() {
    this.parts = [];
    this.memo = 0;
  }

  bytes(...values) {
    this.parts.push(Buffer.from(values));
  }

  u32(value) {
    const b = Buffer.alloc(4);
    b.writeUInt32LE(value);
    this.parts.push(b);
  }

  memoPut() {
    const index = this.memo++;
    if (index < 256) {
      this.bytes(OP.MEMO_PUT, index);
    } else {
      this.bytes(OP.MEMO_PUT_LONG);
      this.u32(index);
    }
  }

  text(value) {
    const utf8 = Buffer.from(value, 'utf8');
    this.bytes(OP.TEXT);
    this.u32(utf8.length);
    this.parts.push(utf8);
    this.memoPut();
  }

  integer(value) {
    const big = BigInt(value);
    if (big >= 0n && big <= 0xffn) return this.bytes(OP.INT_U8, Number(big));
    if (big >= 0n && big <= 0xffffn) return this.bytes(OP.INT_U16, Number(big) & 0xff, Number(big) >> 8);
    if (big >= -0x80000000n && big <= 0x7fffffffn) {
      const b = Buffer.alloc(4);
      b.writeInt32LE(Number(big));
      this.bytes(OP.INT_S32);
      return this.parts.push(b);
    }
    // Fewest little-endian two's-complement bytes whose top bit still carries the sign.
    const out = [];
    let rest = big;
    for (;;) {
      const byte = Number(BigInt.asUintN(8, rest));
      out.push(byte);
      rest >>= 8n;
      if ((rest === 0n && (byte & 0x80) === 0) || (rest === -1n && (byte & 0x80) !== 0)) break;
    }
    this.bytes(OP.INT_VAR, out.length, ...out);
  }

  real(value) {
    const b = Buffer.alloc(8);
    b.writeDoubleBE(value);
    this.bytes(OP.REAL);
    this.parts.push(b);
  }

  value(value) {
    if (value === null || value === undefined) return this.bytes(OP.NULL);
    if (value === true) return this.bytes(OP.TRUE);
    if (value === false) return this.bytes(OP.FALSE);
    if (typeof value === 'string') return this.text(value);
    if (typeof value === 'bigint') return this.integer(value);
    if (typeof value === 'number') return Number.isInteger(value) ? this.integer(value) : this.real(value);
    throw new TypeError(`a cookie value cannot be ${typeof value}`);
  }

  // Items in batches: two or more between MARK and the many-form, a lone one with the one-form.
  batches(items, writeItem, one, many) {
    for (let start = 0; start < items.length; start += BATCH) {
      const batch = items.slice(start, start + BATCH);
      if (batch.length === 1) {
        writeItem(batch[0]);
        this.bytes(one);
      } else {
        this.bytes(OP.MARK);
        batch.forEach(writeItem);
        this.bytes(many);
      }
    }
  }

  map(record) {
    this.bytes(OP.NEW_MAP);
    this.memoPut();
    const entries = record instanceof Map ? [...record] : Object.entries(record);
    this.batches(entries, ([key, value]) => {
      this.text(key);
      this.value(value);
    }, OP.SET_ITEM, OP.SET_ITEMS);
  }

  list(records) {
    this.bytes(OP.NEW_LIST);
    this.memoPut();
    this.batches(records, (record) => this.map(record), OP.APPEND, OP.APPENDS);
  }
}

// The stream of a list of cookie records (plain objects or Maps, keys kept in their order).
export function cookieStream(records) {
  const writer = new StreamWriter();
  writer.bytes(OP.PROTOCOL, 3);
  writer.list(records);
  writer.bytes(OP.STOP);
  return Buffer.concat(writer.parts);
}

// The whole file: header, then the stream padded with spaces to whole blocks and enciphered.
export function sessionFileBytes(records, keyHex = DEFAULT_SESSION_KEY, iv = randomBytes(16)) {
  const payload = cookieStream(records);
  const padded = Buffer.alloc(Math.ceil(payload.length / 16) * 16, 0x20);
  payload.copy(padded);
  const cipher = createCipheriv('aes-128-cbc', Buffer.from(keyHex, 'hex'), iv);
  cipher.setAutoPadding(false);
  const header = Buffer.alloc(8);
  header.writeBigUInt64LE(BigInt(payload.length));
  return Buffer.concat([header, iv, cipher.update(padded), cipher.final()]);
}

export function sessionFilePath(appData, profileId) {
  return join(appData, 'KiosDeck', 'Sessions', `session_${profileId}.kds`);
}

// Writes the session of profile `profileId` under the program's application-data folder.
export async function writeSessionFile(appData, profileId, records, keyHex = DEFAULT_SESSION_KEY) {
  const path = sessionFilePath(appData, profileId);
  await mkdir(dirname(path), { recursive: true });
  await writeFile(path, sessionFileBytes(records, keyHex));
  return path;
}
