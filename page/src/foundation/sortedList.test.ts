import { describe, expect, it } from 'vitest';
import { placeOf, sortNearlyInOrder } from './sortedList';

type Item = { key: number; tag: string };
const byKey = (a: Item, b: Item) => a.key - b.key;
const items = (keys: number[]): Item[] => keys.map((key, i) => ({ key, tag: `${key}.${i}` }));

describe('sortNearlyInOrder', () => {
  it.each([
    ['in order', [1, 2, 3, 4, 5]],
    ['a few near their place', [2, 1, 3, 5, 4, 6, 9, 7, 8]],
    ['one far from its place', [2, 3, 4, 5, 6, 7, 8, 1]],
    ['reversed (sorted outright)', [9, 8, 7, 6, 5, 4, 3, 2, 1]],
    ['equal keys', [2, 1, 2, 1, 2, 1]],
    ['empty', []],
  ])('sorts a list %s as a stable sort does', (_, keys) => {
    const list = items(keys);
    const expected = [...list].sort(byKey);
    const sorted = sortNearlyInOrder(list, byKey);
    expect(sorted).toBe(list);
    expect(sorted).toEqual(expected);
  });
});

describe('placeOf', () => {
  it('finds the place after every item the new one does not come before', () => {
    const list = items([1, 3, 3, 5]);
    expect([0, 1, 3, 4, 6].map((key) => placeOf(list, { key, tag: '' }, byKey))).toEqual([0, 1, 3, 3, 4]);
  });
});
