// Keeping a list in order as items come, without sorting it again.

/** Where the item goes in the list, which is in `order`: after every item it does not come before. */
export function placeOf<T>(list: readonly T[], item: T, order: (a: T, b: T) => number): number {
  let low = 0;
  let high = list.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (order(list[middle] as T, item) <= 0) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** Puts the item into the list, which is in `order`, after every item it does not come before. */
export function insertInOrder<T>(list: T[], item: T, order: (a: T, b: T) => number): void {
  list.splice(placeOf(list, item, order), 0, item);
}

/** Moves per item, on average, beyond which a list is found too far from its order to sort by moving. */
const MOVES_PER_ITEM = 8;

/**
 * Sorts the list in place, quickly when it is in order but for items near where they belong (as items
 * read in about their order are): each item is moved back past those it comes before, and the list is
 * sorted outright once that has taken too many moves. Stable.
 */
export function sortNearlyInOrder<T>(list: T[], order: (a: T, b: T) => number): T[] {
  let moves = 0;
  for (let at = 1; at < list.length; at += 1) {
    const item = list[at] as T;
    let to = at;
    while (to > 0 && order(list[to - 1] as T, item) > 0) {
      list[to] = list[to - 1] as T;
      to -= 1;
    }
    list[to] = item;
    moves += at - to;
    if (moves > MOVES_PER_ITEM * list.length) return list.sort(order);
  }
  return list;
}

/**
 * Lists made from the start of another (see `extended`), with how many of its items they begin with: a list
 * of 100,000 calls gone through again at each growth held the page 10–30 ms a time while it was first read.
 */
const madeFrom = new WeakMap<readonly unknown[], { base: readonly unknown[]; shared: number }>();

/**
 * The first `shared` items of `base` followed by `added`, as a new list that remembers what it was made from:
 * how many items the two share is then known without going through them.
 */
export function extended<T>(base: readonly T[], shared: number, added: readonly T[]): T[] {
  const list = (shared >= base.length ? base : base.slice(0, shared)).concat(added);
  madeFrom.set(list, { base, shared: Math.min(shared, base.length) });
  return list;
}

/** Records that `list` begins with the first `shared` items of `base` (a list built from them by hand). */
export function madeFromStartOf<T>(list: readonly T[], base: readonly T[], shared: number): void {
  madeFrom.set(list, { base, shared: Math.min(shared, base.length, list.length) });
}

/**
 * How many items two lists share from their start (the same items, not equal ones): a list that grew or
 * changed near its end is worked on again only from there. What a list made from the other's start shares
 * with it is known, and only the items after that are compared.
 */
export function sharedPrefix<T>(a: readonly T[], b: readonly T[]): number {
  if (a === b) return a.length;
  const most = Math.min(a.length, b.length);
  const made = madeFrom.get(b);
  let at = made?.base === a ? Math.min(made.shared, most) : 0;
  while (at < most && a[at] === b[at]) at += 1;
  return at;
}
