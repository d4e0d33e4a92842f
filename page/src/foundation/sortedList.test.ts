import { describe, expect, it } from 'vitest';
import { extended, madeFromStartOf, placeOf, sharedPrefix, sortNearlyInOrder } from './sortedList';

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

describe('sharedPrefix', () => {
  /** A list that counts how often its items are looked at. */
  const watched = <T>(list: T[]): { list: T[]; looks: () => number } => {
    let looks = 0;
    const proxy = new Proxy(list, {
      get(target, key, receiver) {
        if (typeof key === 'string' && /^\d+$/.test(key)) looks += 1;
        return Reflect.get(target, key, receiver) as unknown;
      },
    });
    return { list: proxy, looks: () => looks };
  };
  const plain = <T>(a: readonly T[], b: readonly T[]): number => {
    let at = 0;
    while (at < Math.min(a.length, b.length) && a[at] === b[at]) at += 1;
    return at;
  };
  const base = items([1, 2, 3, 4, 5, 6]);
  const [x, y] = items([7, 8]) as [Item, Item];

  it.each([
    ['grown at its end', (list: Item[]) => extended(list, list.length, [x, y]), 6],
    ['changed near its end', (list: Item[]) => extended(list, 4, [x, y]), 4],
    [
      'changed near its end, the first new item one it held',
      (list: Item[]) => extended(list, 4, [list[4] as Item, y]),
      5,
    ],
    ['the same list', (list: Item[]) => list, 6],
    [
      'made by hand from its start',
      (list: Item[]) => {
        const made = [...list.slice(0, 3), x];
        madeFromStartOf(made, list, 3);
        return made;
      },
      3,
    ],
  ])(
    'knows what a list %s shares with the one it was made from without looking at the shared items',
    (_, make, shared) => {
      const { list, looks } = watched([...base]);
      const next = make(list);
      const before = looks();
      expect(sharedPrefix(list, next)).toBe(shared);
      // At most the items past what is known to be shared are looked at, one pair of them.
      expect(looks() - before).toBeLessThanOrEqual(2);
      expect(sharedPrefix(list, next)).toBe(plain([...base], [...next]));
    },
  );

  it('compares item by item lists made apart', () => {
    expect(sharedPrefix(base, [...base.slice(0, 2), x])).toBe(2);
    expect(sharedPrefix(base, items([1, 2]))).toBe(0);
    expect(sharedPrefix([], base)).toBe(0);
  });
});
