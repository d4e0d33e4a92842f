import type { FromBase64 } from '../../foundation/base64';
import { describe, expect, it } from 'vitest';
import {
  base64Lines,
  base64Text,
  decodeBase64,
  packList,
  PackedWriter,
  spreadPairs,
  type TermList,
  unpackList,
} from './packedList';

/** Calls of these many chunks each, as `first` gives them. */
function firstOf(...chunks: number[]): Uint32Array {
  const first = new Uint32Array(chunks.length + 1);
  chunks.forEach((count, call) => (first[call + 1] = (first[call] as number) + count));
  return first;
}

/** The list's slot, chunk, occurrences triples. */
function triplesOf(list: TermList, first: Uint32Array): number[] {
  const out: number[] = [];
  list.counts.forEach((count, slot) => {
    const chunks = (first[slot + 1] as number) - (first[slot] as number);
    const occurrences = new Uint32Array(chunks);
    spreadPairs(list.bytes, list.at[slot] as number, count, occurrences, 1, 0);
    occurrences.forEach((n, chunk) => n > 0 && out.push(slot, chunk, n));
  });
  return out;
}

/** Numbers packed as they are, whatever they mean. */
function raw(...numbers: number[]): string {
  const out = new PackedWriter();
  numbers.forEach((n) => out.put(n));
  return out.text();
}

describe('a packed term list', () => {
  it.each([
    ['nothing', [], firstOf(3)],
    ['one chunk of the first call', [0, 0, 1], firstOf(1)],
    ['chunks of several calls', [0, 0, 2, 0, 5, 1, 3, 1, 1, 3, 7, 300, 5, 130, 3], firstOf(6, 1, 1, 8, 1, 200)],
    [
      'numbers past one byte and past 2^28',
      [2, 16_384, 2 ** 31, 70_000, 3, 2 ** 32 - 1],
      firstOf(1, 1, 20_000, ...Array<number>(69_997).fill(1), 4),
    ],
  ])('reads back as written: %s', (_name, triples, first) => {
    const list = unpackList(packList(triples), first);
    expect(list && triplesOf(list, first)).toEqual(triples);
  });

  it('reads a list out of a longer text', () => {
    const packed = packList([1, 2, 3]);
    const list = unpackList(`head\n${packed}\nmore`, firstOf(1, 4), 5, 5 + packed.length);
    expect(list && triplesOf(list, firstOf(1, 4))).toEqual([1, 2, 3]);
  });

  const first = firstOf(4, 4, 4);
  it.each([
    ['not base64', '%%%%'],
    ['base64 cut short', raw(0, 1, 0, 1).slice(0, -1)],
    ['a number cut short', btoa('\x00\x01\x80')],
    ['a number past 2^32 - 1', btoa('\x00\x01\x00\xff\xff\xff\xff\x1f')],
    ['a call with no chunks', raw(0, 0)],
    ['a chunk without its occurrences', raw(0, 1, 0)],
    ['a chunk that holds the term no time', raw(0, 1, 2, 0)],
    ['a call twice', raw(1, 1, 0, 1, 0, 1, 2, 1)],
    ['a chunk twice', raw(0, 2, 1, 1, 0, 1)],
    ['a call past the kept ones', raw(3, 1, 0, 1)],
    ['a chunk past its call', raw(1, 1, 4, 1)],
  ])('is refused when it is %s', (_name, text) => {
    expect(unpackList(text, first)).toBeUndefined();
  });
});

/** Stands in for the engine's decoder, as strict as it is about padding and the alphabet. */
const strictFromBase64: FromBase64 = (text) => {
  if (!/^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/.test(text)) throw new SyntaxError('bad');
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
};

describe.each([
  ['its own loop', undefined],
  ['the engine', strictFromBase64],
])('base64 read out of a text by %s', (_by, fromBase64) => {
  it('agrees with atob on every length and padding', () => {
    for (let length = 0; length < 40; length += 1) {
      const binary = Array.from({ length }, (_, i) => String.fromCharCode((i * 97 + length * 31) % 256)).join('');
      const text = `xx${btoa(binary)}yy`;
      expect(decodeBase64(text, 2, text.length - 2, fromBase64)).toEqual(
        Uint8Array.from(binary, (c) => c.charCodeAt(0)),
      );
    }
  });

  it.each([
    ['a length not of whole quads', 'QUJD='],
    ['a character outside the alphabet', 'QU-D'],
    ['a character past Latin-1 that folds onto the alphabet', 'QU\u0141D'],
    ['padding inside', 'QQ==QUJD'],
    ['white space', 'QU D'],
  ])('refuses %s', (_name, text) => {
    expect(decodeBase64(text, 0, text.length, fromBase64)).toBeUndefined();
  });
});

describe('lines of base64', () => {
  it('writes each run of bytes as btoa would, one line each', () => {
    const runs = Array.from({ length: 12 }, (_, length) =>
      Array.from({ length }, (_, i) => (i * 89 + length * 7) % 256),
    );
    const bytes = Uint8Array.from(runs.flat());
    let end = 0;
    const ends = runs.map((run) => (end += run.length));
    const expected = runs.map((run) => btoa(String.fromCharCode(...run))).join('\n');
    expect(base64Lines(bytes, ends)).toBe(expected);
  });
});

describe('base64 text made a piece at a time', () => {
  const PIECE = 3 * 64 * 1024;
  /** `btoa`'s text of the bytes, the reference the files were written with. */
  const btoaOf = (bytes: Uint8Array): string => {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 4096) binary += String.fromCharCode(...bytes.subarray(i, i + 4096));
    return btoa(binary);
  };

  // Around the pieces' bounds: a piece that did not end on whole groups of three would pad in the middle.
  it.each([0, 1, 2, PIECE - 1, PIECE, PIECE + 1, PIECE + 2, 2 * PIECE + 1])(
    "is btoa's text of %i bytes, with a turn between pieces",
    async (size) => {
      const bytes = Uint8Array.from({ length: size }, (_, i) => (i * 7919 + (i >> 8)) % 256);
      let turns = 0;
      const text = await base64Text(bytes, async () => {
        turns += 1;
      });
      expect(text).toBe(btoaOf(bytes));
      expect(turns > 0).toBe(size > PIECE);
    },
  );
});
