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

describe('WordIndex', () => {
  it.each([1, 3, 4096])(
    'finds the texts that hold every piece as reading them does, as texts are added, with blocks of %i texts',
    (blockTexts) => {
      const index = new WordIndex(blockTexts);
      const added: string[] = [];
      for (const text of texts(40)) {
        expect(index.add(text.split('\n'))).toBe(added.length);
        added.push(text.toLocaleLowerCase());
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
    },
  );
});
