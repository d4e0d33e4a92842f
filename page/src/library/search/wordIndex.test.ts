import { describe, expect, it } from 'vitest';
import { WordIndex } from './wordIndex';

/** Texts of a few words each, with cases, repeats and every kind of white space between them. */
function texts(count: number): string[] {
  let state = 5;
  const next = (n: number): number => {
    state = (state * 1_103_515_245 + 12_345) % 2_147_483_648;
    return Math.floor((state / 2_147_483_648) * n);
  };
  const words = ['Dana', 'pilot', 'PIL', 'danaë', 'kim?', 'x', 'Review.', 'İstanbul', 'a-b', 'dana'];
  const gaps = [' ', '\n', '\t', '\u00a0', '\u3000', '  '];
  return Array.from({ length: count }, () =>
    Array.from({ length: next(5) }, () => `${words[next(words.length)]}${gaps[next(gaps.length)]}`).join(''),
  );
}

const QUERIES = [['d'], ['dana'], ['pil', 'dana'], ['ë'], ['i̇stanbul'], ['?'], ['-b', 'x'], ['zebra'], ['a', 'a']];

/** The text cut into pieces at every `step`-th unit (inside words too), with an empty piece among them. */
function cut(text: string, step: number): string[] {
  const pieces = [''];
  for (let at = 0; at < text.length; at += step) pieces.push(text.slice(at, at + step), ...(at % 3 === 0 ? [''] : []));
  return pieces;
}

/** The texts holding every piece of each query, by the index and by reading the texts added. */
function expectLookUps(index: WordIndex, added: readonly string[]): void {
  for (const pieces of QUERIES) {
    const expected = added.flatMap((t, n) => (pieces.every((piece) => t.includes(piece)) ? [n] : []));
    const { holding, readFor } = index.lookUp(pieces, Infinity);
    expect(readFor).toEqual([]);
    expect(
      [...(holding ?? [])].sort((a, b) => a - b),
      pieces.join(' '),
    ).toEqual(expected);
  }
}

describe('WordIndex', () => {
  it.each([
    [1, 1],
    [3, 12],
    [4096, 65_536],
  ])(
    'finds the texts that hold every piece as reading them does, as texts are added, with blocks of %i texts and the words searched in pieces of %s units',
    (blockTexts, searchedPieceUnits) => {
      const index = new WordIndex(blockTexts, searchedPieceUnits);
      const added: string[] = [];
      for (const text of texts(40)) {
        expect(index.add(text.split('\n'))).toBe(added.length);
        added.push(text.toLocaleLowerCase());
        expectLookUps(index, added);
      }
    },
  );

  it.each([1, 2, 5])(
    'takes a text handed over in pieces of %i units, cut inside words, as the text whole, and a block gathered early as a full one',
    (step) => {
      const index = new WordIndex(16);
      const added: string[] = [];
      texts(60).forEach((text, n) => {
        expect(index.addPieces((write) => cut(text, step).forEach(write))).toBe(n);
        added.push(text.toLocaleLowerCase());
        if (n % 7 === 0) index.gatherRecent();
        expectLookUps(index, added);
      });
    },
  );
});
