import { describe, expect, it } from 'vitest';
import { packCacheText, unpackCacheText } from './cacheText';

const joined = (text: string | readonly string[]) => (typeof text === 'string' ? text : text.join(''));

describe('cache files packed for the cache folder', () => {
  it.each([
    ['empty', ''],
    ['short JSON', '{"version":1,"heads":[]}'],
    // Past a slice, with a surrogate pair across every boundary a slicer could cut at.
    ['long, with pairs and accents', `${'{"t":"Café 😀 价格"}\n'.repeat(30_000)}`],
  ])('reads back %s whole', async (_name, text) => {
    const packed = joined(await packCacheText(text));
    expect(packed).toMatch(/^H4sI[A-Za-z0-9+/]*={0,2}$/);
    expect(await unpackCacheText(packed)).toBe(text);
  });

  it('packs a text given in pieces as the same text', async () => {
    const pieces = ['{"a":', '"😀', '"}'];
    expect(await unpackCacheText(joined(await packCacheText(pieces)))).toBe(pieces.join(''));
  });

  it('reads a file kept before packing as it is, and refuses a damaged packed one', async () => {
    expect(await unpackCacheText('{"version":3}')).toBe('{"version":3}');
    const packed = joined(await packCacheText('{"calls":[1,2,3]}'.repeat(100)));
    const damaged = `${packed.slice(0, 20)}AAAA${packed.slice(24)}`;
    await expect(unpackCacheText(damaged)).rejects.toThrow();
    await expect(unpackCacheText(packed.slice(0, packed.length - 8))).rejects.toThrow();
  });
});
