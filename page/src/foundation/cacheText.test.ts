import { describe, expect, it } from 'vitest';
import { packCacheText, unpackCacheText } from './cacheText';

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

  it('keeps a short text as it is', async () => {
    for (const text of ['', '{"version":1,"heads":[]}']) {
      expect(await packCacheText(text)).toBe(text);
      expect(await unpackCacheText(text)).toBe(text);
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
