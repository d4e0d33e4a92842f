import fc from 'fast-check';
import { expect, it } from 'vitest';
import { wordsMatcher } from './wordsMatcher';

// Letters whose lower case is another letter, or more than one, or ASCII from outside ASCII.
const LETTERS = [...'aiIkKsS.-_@ ', '\n', 'İ', 'K', 'Ì', 'Í', 'Ĩ', 'ı', 'ſ', 'Σ', 'σ', 'ß', 'ẞ', 'é', 'É', '\u0307'];
const text = fc.array(fc.constantFrom(...LETTERS), { maxLength: 12 }).map((letters) => letters.join(''));

it('finds a query in texts exactly where their lower case holds its every word', () => {
  fc.assert(
    fc.property(
      fc.array(fc.option(text, { nil: undefined }), { maxLength: 4 }),
      fc.oneof(text, fc.constantFrom('i', 'k', 'ki', 'is', 'a.', 'i\u0307', 'ss')),
      (texts, query) => {
        const words = query
          .trim()
          .toLocaleLowerCase()
          .split(/\s+/)
          .filter((word) => word !== '');
        const whole = texts
          .filter((part) => part !== undefined)
          .join('\n')
          .toLocaleLowerCase();
        expect(wordsMatcher(words).holdAll(texts)).toBe(words.every((word) => whole.includes(word)));
      },
    ),
    { numRuns: 2000, ...(process.env.NORVU_TEST_SEED ? { seed: Number(process.env.NORVU_TEST_SEED) } : {}) },
  );
});
