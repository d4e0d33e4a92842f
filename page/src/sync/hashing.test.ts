// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { JsonValue } from '../library/record';
import { canonicalJson, hash53, pieceHash, textHash } from './hashing';

describe('textHash', () => {
  it('is the agreed hash pair', () => {
    expect(textHash('abc')).toBe('186f8ts8naa.sssnt5s0ng');
  });

  it.each(['', 'a', 'b', 'ab', 'ba', '😀', '\ud83d', 'x'.repeat(10_000)])(
    'is hash53 of seeds 1 and 2 for %#',
    (text) => {
      expect(textHash(text)).toBe(`${hash53(text, 1).toString(36)}.${hash53(text, 2).toString(36)}`);
      expect(Number.isSafeInteger(hash53(text, 1))).toBe(true);
    },
  );

  it('tells near texts apart', () => {
    const hashes = ['a', 'b', 'ab', 'ba', '😀', '\ud83d'].map(textHash);
    expect(new Set(hashes).size).toBe(hashes.length);
  });
});

describe('canonicalJson', () => {
  it.each<[string, JsonValue | undefined, string]>([
    [
      'sorted members, null members left out, nulls kept in arrays',
      { b: 1, a: [null, 'x'], c: null },
      '{"a":[null,"x"],"b":1}',
    ],
    [
      'keys in UTF-16 code-unit order',
      { é: 1, z: 2, Z: 3, '😀': 4, '\uffff': 5 },
      '{"Z":3,"z":2,"é":1,"😀":4,"\uffff":5}',
    ],
    ['nested objects', { x: { d: true, c: [{ f: null, e: false }] } }, '{"x":{"c":[{"e":false}],"d":true}}'],
    ['escapes', '"\\\b\t\n\f\r\u0001\u001f', '"\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f"'],
    ['"/", U+007F and non-ASCII as themselves', '/\u007fé😀', '"/\u007fé😀"'],
    ['a lone surrogate escaped in lower case', 'a\udabcb', '"a\\udabcb"'],
    ['integers below 1e21 in digits', 123456789012345680000, '123456789012345680000'],
    ['1e21 and above in exponent form', 1e21, '1e+21'],
    ['below 1e-6 in exponent form', 1e-7, '1e-7'],
    ['shortest round-trip decimals', 0.1 + 0.2, '0.30000000000000004'],
    ['negative zero', -0, '0'],
    ['missing top-level value', undefined, 'null'],
    ['empty containers', { a: [], b: {} }, '{"a":[],"b":{}}'],
    ['already sorted, as call files are', { a: 1, b: [{ c: 'd', e: 2 }] }, '{"a":1,"b":[{"c":"d","e":2}]}'],
    ['integer-like keys in code-unit order', { 9: 'a', 10: 'b', x: 'c' }, '{"10":"b","9":"a","x":"c"}'],
    ['a null deep inside sorted members', { a: { b: null, c: 1 }, d: 2 }, '{"a":{"c":1},"d":2}'],
    ['holes of an array as null', [1, , 3] as unknown as JsonValue, '[1,null,3]'],
  ])('%s', (_name, value, text) => {
    expect(canonicalJson(value)).toBe(text);
  });

  it('gives the same text and hash whatever the member order', () => {
    const a = { b: 1, a: [null, 's'], c: null };
    const b = { c: null, a: [null, 's'], b: 1 };
    expect(canonicalJson(a)).toBe(canonicalJson(b));
    expect(pieceHash(a)).toBe(pieceHash(b));
    expect(pieceHash(a)).toBe(textHash('{"a":[null,"s"],"b":1}'));
  });
});
