import { describe, expect, it } from 'vitest';
import { rowWindow } from './rowWindow';

const tens = (count: number) => Array.from({ length: count }, () => 10);

describe('rowWindow', () => {
  it.each([
    // heights, top, viewport, margin, atEnd → first, end, before, after
    ['the start of a long list', tens(1000), 0, 50, 20, false, { first: 0, end: 7, before: 0, after: 9930 }],
    [
      'the middle, with the margin both sides',
      tens(1000),
      500,
      50,
      20,
      false,
      { first: 48, end: 57, before: 480, after: 9430 },
    ],
    ['the end when following it', tens(1000), 0, 50, 20, true, { first: 993, end: 1000, before: 9930, after: 0 }],
    [
      'a top beyond the end is held at the last view',
      tens(100),
      5000,
      50,
      0,
      false,
      { first: 95, end: 100, before: 950, after: 0 },
    ],
    ['a list shorter than the view', tens(3), 0, 50, 20, true, { first: 0, end: 3, before: 0, after: 0 }],
    ['no rows', [], 0, 50, 20, true, { first: 0, end: 0, before: 0, after: 0 }],
    ['rows of mixed heights', [100, 5, 5, 100, 5], 104, 4, 0, false, { first: 1, end: 3, before: 100, after: 105 }],
  ])('%s', (_name, heights, top, viewport, margin, atEnd, expected) => {
    expect(rowWindow(heights, top, viewport, margin, atEnd)).toEqual(expected);
  });
});
