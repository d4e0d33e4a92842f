import { describe, expect, it } from 'vitest';
import { packList, unpackList } from './packedList';

describe('a packed term list', () => {
  it.each([
    ['nothing', []],
    ['one chunk of the first call', [0, 0, 1]],
    ['chunks of several calls', [0, 0, 2, 0, 5, 1, 3, 1, 1, 900, 0, 7, 900, 130, 300]],
    ['numbers past one byte and past 2^28', [70_000, 16_384, 2 ** 31, 2 ** 32 - 1, 3, 2 ** 32 - 1]],
  ])('reads back as written: %s', (_name, triples) => {
    expect([...(unpackList(packList(triples)) ?? [])]).toEqual(triples);
  });

  it.each([
    ['not base64', '%%%'],
    ['a number cut short', btoa('\x00\x01\x80')],
    ['a call with no chunks', btoa('\x00\x00')],
    ['a chunk without its occurrences', btoa('\x00\x01\x00')],
  ])('is refused when it is %s', (_name, text) => {
    expect(unpackList(text)).toBeUndefined();
  });

  it('is refused when it names a call past the kept ones', () => {
    expect(unpackList(packList([4, 0, 1]), 5)).toBeDefined();
    expect(unpackList(packList([4, 0, 1, 5, 0, 1]), 5)).toBeUndefined();
  });
});
