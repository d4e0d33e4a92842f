import fc from 'fast-check';
import { expect, it } from 'vitest';
import { wordFinder } from './wordFinder';

it('finds a word in a text exactly when the text lower-cased for the locale holds it', () => {
  // Letters whose lower case holds ASCII or changes length, the pattern's own characters, and plain letters.
  const unit = fc.constantFrom(
    ...['a', 'K', 'k', 'I', 'i', 'ı', 'İ', '\u212a', '\u0307', 'ß', 'Σ', 'é', 'Ä', 'x'],
    ...['.', '*', '+', '?', '^', '$', '{', '}', '(', ')', '|', '[', ']', '\\', '/', '-', ' ', '\n'],
  );
  const text = fc.string({ unit, maxLength: 16 });
  // A piece of the text lower-cased, or a made-up word.
  const word = (t: string) =>
    fc.oneof(
      fc.tuple(fc.nat(), fc.nat()).map(([from, length]) => {
        const lower = t.toLocaleLowerCase();
        const at = from % Math.max(1, lower.length);
        return lower.slice(at, at + 1 + (length % 4));
      }),
      text.map((w) => w.toLocaleLowerCase()),
    );
  fc.assert(
    fc.property(
      text.chain((t) => fc.tuple(fc.constant(t), word(t))),
      ([t, w]) => {
        const piece = w.replace(/\s+/g, '');
        if (piece === '') return;
        expect(wordFinder(piece)(t), JSON.stringify([t, piece])).toBe(t.toLocaleLowerCase().includes(piece));
      },
    ),
    // A failure prints its seed; NORVU_TEST_SEED replays it.
    { numRuns: 2000, ...(process.env.NORVU_TEST_SEED ? { seed: Number(process.env.NORVU_TEST_SEED) } : {}) },
  );
});
