import { describe, expect, it } from 'vitest';
import { cutGraphemes, fitsGraphemes, graphemeCount, graphemeOffset, lastGraphemes } from './graphemes';

const segmenter = new Intl.Segmenter('en', { granularity: 'grapheme' });
const wholeClusters = (text: string) => Array.from(segmenter.segment(text), (part) => part.segment);

// Clusters that a piece boundary could split wrongly: surrogate pairs with modifiers, joiner
// sequences, flags (whose pairing depends on how many came before), combining marks, CR LF, Hangul.
const tricky = [
  'a',
  ' ',
  '\r\n',
  '\n',
  'e\u0301',
  '👍🏽',
  '👩‍👩‍👧',
  '🇫🇷',
  '🇩🇪',
  '\u{1F1E6}',
  '中',
  '한',
  '\u1100\u1161',
  'क्ष',
  'ü',
  '\r',
  // Kana with a combining sound mark, jamo before and after Hangul syllables, a mark on an ideograph.
  'か\u3099',
  'ガ',
  '\u1100\uac00',
  '가\u11a8',
  '中\u0301',
];

function mixture(seed: number, length: number): string {
  let state = seed;
  let text = '';
  for (let i = 0; i < length; i += 1) {
    state = (state * 1103515245 + 12345) % 2147483648;
    text += tricky[state % tricky.length];
  }
  return text;
}

describe('graphemes', () => {
  it.each([
    ['empty', '', 0],
    ['plain', 'hello', 5],
    ['CR LF is one', 'a\r\nb', 3],
    ['emoji with skin tone', '👍🏽👍', 2],
    ['family sequence', '👩‍👩‍👧x', 2],
    ['flags pair up', '🇫🇷🇩🇪\u{1F1E6}', 3],
    ['combining marks', 'e\u0301e\u0301', 2],
    ['CJK', '中文字', 3],
  ])('counts %s', (_name, text, count) => {
    expect(graphemeCount(text)).toBe(count);
  });

  it('agrees with segmenting the whole text at once, across piece boundaries', () => {
    for (const seed of [1, 2, 3, 4, 5]) {
      const text = mixture(seed, 900);
      const clusters = wholeClusters(text);
      expect(graphemeCount(text)).toBe(clusters.length);
      for (const n of [1, 255, 256, 257, 400, clusters.length - 1]) {
        expect(cutGraphemes(text, n)).toBe(clusters.slice(0, n).join(''));
        expect(lastGraphemes(text, n)).toBe(clusters.slice(clusters.length - n).join(''));
      }
    }
  });

  it('never ends a piece inside a surrogate pair', () => {
    // The first piece would end between the two halves of the skin-tone modifier.
    const text = `中${'a'.repeat(252)}👍🏽b`;
    expect(graphemeCount(text)).toBe(255);
    expect(lastGraphemes(text, 2)).toBe('👍🏽b');
  });

  it('keeps a cluster longer than a piece whole', () => {
    const zalgo = 'a' + '\u0301'.repeat(1000);
    const text = `x${zalgo}y`;
    expect(graphemeCount(text)).toBe(3);
    expect(cutGraphemes(text, 2)).toBe(`x${zalgo}`);
    expect(lastGraphemes(text, 2)).toBe(`${zalgo}y`);
  });

  it('cuts, keeps the last and checks limits at the edges', () => {
    const text = '👍🏽ab🇫🇷';
    expect(cutGraphemes(text, 0)).toBe('');
    expect(cutGraphemes(text, 1)).toBe('👍🏽');
    expect(cutGraphemes(text, 9)).toBe(text);
    expect(lastGraphemes(text, 0)).toBe('');
    expect(lastGraphemes(text, 2)).toBe('b🇫🇷');
    expect(lastGraphemes(text, 9)).toBe(text);
    expect(graphemeOffset(text, 1)).toBe('👍🏽'.length);
    expect(fitsGraphemes(text, 4)).toBe(true);
    expect(fitsGraphemes(text, 3)).toBe(false);
    expect(fitsGraphemes('x'.repeat(10), 10)).toBe(true);
  });
});
