import { describe, expect, it } from 'vitest';
import { lastSentences, sentenceTail, splitSentences, wordCount } from './sentences';

const texts = [
  '',
  '   ',
  'No mark at all',
  'One. Two? Three!',
  'Ends with a mark.',
  'What?! Really.',
  'Price is 3.5 dollars. Ok',
  '你好。多少钱？好的',
  'क्या यह काम करता है। हाँ',
  '\tTabs around.\t Next ',
  '. . .',
];

describe('splitSentences', () => {
  it.each([
    { text: 'One. Two? Three!', sentences: ['One.', 'Two?', 'Three!'] },
    { text: 'What?! Really', sentences: ['What?', '!', 'Really'] },
    { text: 'Price is 3.5 dollars.', sentences: ['Price is 3.', '5 dollars.'] },
    { text: '你好。多少钱？好的', sentences: ['你好。', '多少钱？', '好的'] },
    { text: 'هل هذا صحيح؟ نعم', sentences: ['هل هذا صحيح؟', 'نعم'] },
    { text: '  \t ', sentences: [] },
  ])('$text', ({ text, sentences }) => {
    expect(splitSentences(text)).toEqual(sentences);
  });
});

describe('lastSentences', () => {
  it.each(texts)('matches the tail of splitSentences for %j', (text) => {
    for (const count of [1, 2, 3]) {
      expect(lastSentences(text, count)).toEqual(splitSentences(text).slice(-count));
    }
  });
});

describe('sentenceTail', () => {
  it.each(texts.filter((text) => text.trim()))('stands in for %j when text is appended', (text) => {
    for (const more of ['tail', 'end. more', '?', 'x! y. z']) {
      expect(lastSentences(`${sentenceTail(text, 2)} ${more}`, 2)).toEqual(lastSentences(`${text} ${more}`, 2));
    }
  });
});

describe('wordCount', () => {
  it.each([
    { text: 'three plain words', count: 3 },
    { text: '  spaced   out  ', count: 2 },
    { text: '多少', count: 1 },
    { text: '多少钱', count: 2 },
    { text: '你们的价格是多少', count: 4 },
    { text: 'API接口', count: 1 },
    { text: 'ราคาเท่าไหร่', count: 6 },
    { text: '', count: 0 },
  ])('$text → $count', ({ text, count }) => {
    expect(wordCount(text)).toBe(count);
  });
});
