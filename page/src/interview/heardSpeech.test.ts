import { describe, expect, it } from 'vitest';
import { followUpPhrases, hintPhrases, isNewDetail, questionComplete } from './heardSpeech';
import { sameScreen } from './copilotState';

describe('questionComplete', () => {
  it.each([
    ['Why recursion?', 1.2, true],
    ['Why recursion?', 1.1, false],
    ['Recursion?', 3, false],
    ['Why recursion', 6, false],
    ['Why that!', 2, true],
    ['How so?', 2, true],
    ['Sure thing.', 2, false],
    ['Tell me about the cache.', 9, false],
    ['Tell me about the cache,', 9, false],
    ['Tell me about the cache…', 9, false],
    ['Tell me about the cache and', 9, false],
    ['Tell me about the cache and?', 1.2, true],
    ['Tell me about the cache!"', 1.2, true],
    ['What would you change here?)', 1.2, true],
    ['Walk me through the complexity', 4.9, false],
    ['Walk me through the complexity', 5, true],
    ['How would you scale this？', 1.2, true],
  ])('%j after %d s: %s', (text, quiet, complete) => {
    expect(questionComplete(text, quiet)).toBe(complete);
  });
});

describe('isNewDetail', () => {
  it('holds the phrase lists in full', () => {
    expect([hintPhrases.length, followUpPhrases.length]).toEqual([24, 76]);
  });

  it.each([
    ['Assume the array can be negative', true],
    ['  NOW WHAT IF the list is huge  ', true],
    ['Hint: assume it is sorted', false],
    ['Great, now assume it is sorted', false],
    ['assume negatives', false],
    ['Tell me about your weekend plans', false],
  ])('%j: %s', (text, detail) => {
    expect(isNewDetail(text)).toBe(detail);
  });
});

describe('sameScreen', () => {
  const grey = (value: number) => new Array<number>(4096).fill(value);
  it.each([
    [grey(10), grey(11.4), true],
    [grey(10), grey(11.5), false],
    [[], [], false],
    [grey(10), grey(10).slice(1), false],
  ])('%#', (a, b, same) => {
    expect(sameScreen(a, b)).toBe(same);
  });
});
