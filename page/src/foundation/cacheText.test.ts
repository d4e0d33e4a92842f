// @vitest-environment node
import { gzipSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { CACHE_FLOOR, packCacheText, unpackCacheText } from './cacheText';
import { CACHE_PIECE } from './cacheWrites';

const joined = (text: string | readonly string[]) => (typeof text === 'string' ? text : text.join(''));

describe('cache files packed for the cache folder', () => {
  // Past a slice, with a surrogate pair across every boundary a slicer could cut at.
  const long = '{"t":"Café 😀 价格"}\n'.repeat(30_000);

  it('reads back a long text whole, given as one or in pieces', async () => {
    for (const given of [long, [long.slice(0, 1001), long.slice(1001)]]) {
      const packed = joined(await packCacheText(given));
      expect(packed).toMatch(/^H4sI[A-Za-z0-9+/]*={0,2}$/);
      expect(packed.length).toBeLessThan(long.length / 10);
      expect(await unpackCacheText(packed)).toBe(long);
    }
  });

  it('gives a large packed text in pieces of a message, each encoded apart, that join into the one text', async () => {
    // Text that hardly packs: its packed bytes fill several messages.
    let seed = 1;
    const varied = Array.from({ length: 400_000 }, () =>
      ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 8).toString(36),
    ).join(' ');
    const pieces = await packCacheText(varied);
    expect(typeof pieces).not.toBe('string');
    expect(pieces.length).toBeGreaterThan(3);
    for (const piece of pieces.slice(0, -1)) expect(piece).toMatch(new RegExp(`^[A-Za-z0-9+/]{${CACHE_PIECE}}$`));
    expect(await unpackCacheText(joined(pieces))).toBe(varied);
  });

  it('keeps a short text as it is, unless asked to pack it whatever its length (so its check sum guards it)', async () => {
    for (const text of ['', '{"version":1,"heads":[]}']) {
      expect(await packCacheText(text)).toBe(text);
      expect(await unpackCacheText(text)).toBe(text);
      const packed = joined(await packCacheText(text, true));
      expect(packed).toMatch(/^H4sI/);
      expect(await unpackCacheText(packed)).toBe(text);
    }
  });

  it('reads a file kept before packing as it is, and refuses a damaged packed one', async () => {
    expect(await unpackCacheText('{"version":3}')).toBe('{"version":3}');
    const packed = joined(await packCacheText(long));
    const damaged = `${packed.slice(0, 20)}AAAA${packed.slice(24)}`;
    await expect(unpackCacheText(damaged)).rejects.toThrow();
    await expect(unpackCacheText(packed.slice(0, packed.length - 8))).rejects.toThrow();
  });
});

describe('what a cache file may hold', () => {
  // Text that packs some ten times (well within what real files do), past the floor every library gets.
  let seed = 7;
  const next = () => (seed = (seed * 48271) % 2147483647);
  const words = Array.from({ length: 20 }, () => next().toString(36));
  const varied = Array.from({ length: (CACHE_FLOOR / 5) | 0 }, () => words[next() % words.length]).join(' ');
  // Packed as the page packs them (gzip, as base64), by Node's own zlib, which is many times quicker here.
  const pack = (text: string) => gzipSync(text).toString('base64');

  it('reads a file within its bound and refuses one past it', async () => {
    const packed = pack(varied);
    const bomb = pack('a'.repeat(CACHE_FLOOR * 2));
    const cases: [string, string, number | Promise<number>, boolean][] = [
      ['packed, once the listed calls are known, enough of them', packed, Promise.resolve(1000), true],
      ['packed, more than the listed calls can need', packed, 10, false],
      ['kept unpacked, for enough calls', varied, 1000, true],
      ['kept unpacked, more than the listed calls can need', varied, 10, false],
      ['unpacking a thousand times its size, whatever the library', bomb, 100_000, false],
    ];
    for (const [what, stored, calls, whole] of cases) {
      const read = await unpackCacheText(stored, calls).then(
        (text) => text === varied,
        () => 'refused',
      );
      expect(read, what).toBe(whole ? true : 'refused');
    }
    // Megabytes of fixtures, unpacked three times: slow on a busy machine.
  }, 60_000);
});
