import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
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

  it('finds exactly the texts that hold every piece, for blocks of any size, full or gathered early', () => {
    // Common words fill a block's texts (kept as bits), rare ones a few (kept as a list).
    const word = fc.constantFrom('dana', 'dana', 'dana', 'Dana,', 'pilot', 'pilot', 'PIL', 'x', 'kim?', 'zed', 'İk');
    const text = fc.record({ words: fc.array(word, { maxLength: 6 }), gatherAfter: fc.boolean() });
    const piece = fc.constantFrom('d', 'dana', 'pil', 'x', 'kim', 'zed', 'i̇k', 'a,', 'no');
    fc.assert(
      fc.property(
        fc.integer({ min: 1, max: 80 }),
        fc.array(text, { maxLength: 300 }),
        fc.array(fc.array(piece, { minLength: 1, maxLength: 3 }), { minLength: 1, maxLength: 4 }),
        (blockTexts, texts, queries) => {
          const index = new WordIndex(blockTexts, 24);
          const added: string[] = [];
          for (const { words, gatherAfter } of texts) {
            index.add([words.join(' ')]);
            added.push(words.join(' ').toLocaleLowerCase());
            if (gatherAfter && added.length % 5 === 0) index.gatherRecent();
          }
          for (const pieces of queries) {
            const expected = added.flatMap((t, n) => (pieces.every((p) => t.includes(p)) ? [n] : []));
            const { holding } = index.lookUp(pieces, Infinity);
            expect([...(holding ?? [])].sort((a, b) => a - b)).toEqual(expected);
          }
        },
      ),
      // A failure prints its seed; NORVU_TEST_SEED replays it.
      { numRuns: 300, ...(process.env.NORVU_TEST_SEED ? { seed: Number(process.env.NORVU_TEST_SEED) } : {}) },
    );
  });

  describe('a piece typed a letter at a time', () => {
    const TYPED = ['d', 'da', 'dan', 'dana', 'danaë', 'p', 'pi', 'pil', 'i̇', 'i̇stanbul', 'a', 'a-', 'a-b', 'x', 'dana'];

    /** An index of these texts with the words searched in short pieces, so that a search crosses many. */
    function indexOf(added: readonly string[]): WordIndex {
      const index = new WordIndex(3, 12);
      for (const text of added) index.add([text]);
      return index;
    }

    it.each([Infinity, 40, 12, 3])(
      'finds the words a search from the start finds, under a bound of %s texts, as texts and words are added between keys',
      (most) => {
        const all = texts(90);
        const added = all.slice(0, 30);
        const index = indexOf(added);
        const findsAsFresh = (piece: string): void => {
          // A fresh index has no search to go on from.
          expect(index.containing(piece, most), piece).toEqual(indexOf(added).containing(piece, most));
          expect(index.containing(piece, most), `${piece} again`).toEqual(indexOf(added).containing(piece, most));
          const holding = added.flatMap((text, n) => (text.toLocaleLowerCase().includes(piece) ? [n] : []));
          expect(
            [...(index.lookUp([piece], Infinity).holding ?? [])].sort((a, b) => a - b),
            piece,
          ).toEqual(holding);
        };
        TYPED.forEach((piece, k) => {
          findsAsFresh(piece);
          if (k % 4 !== 3) return;
          // New words ('zeta3', 'dana3'…), and texts holding words known already, before the same piece again.
          for (const text of [...all.slice(30 + 4 * k, 34 + 4 * k), `zeta${k} dana${k} ${piece}${k}`]) {
            index.add([text]);
            added.push(text);
          }
          findsAsFresh(piece);
        });
      },
    );

    it('reads no word again that the last key searched: a longer piece goes on from where it stopped', () => {
      const index = indexOf(texts(200));
      const unitsRead = (search: () => unknown): number => {
        const finding = vi.spyOn(String.prototype, 'indexOf');
        try {
          search();
          return finding.mock.calls.reduce(
            (units, [, from], call) => units + (finding.mock.contexts[call] as string).length - Number(from ?? 0),
            0,
          );
        } finally {
          finding.mockRestore();
        }
      };
      const everyWord = unitsRead(() => indexOf(texts(200)).containing('dan'));
      expect(everyWord).toBeGreaterThan(50);
      // Stopped early by its bound, then gone on with.
      index.containing('da', 3);
      expect(unitsRead(() => index.containing('dan'))).toBeLessThan(everyWord);
      expect(unitsRead(() => index.containing('dana'))).toBe(0);
      const pil = index.containing('pil');
      expect(unitsRead(() => index.lookUp(['dana', 'pil'], Infinity))).toBe(0);
      expect(pil?.length).toBeGreaterThan(0);
    });
  });
});
