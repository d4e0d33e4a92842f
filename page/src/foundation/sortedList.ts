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
 * How many items two lists share from their start (the same items, not equal ones): a list that grew or
 * changed near its end is worked on again only from there.
 */
export function sharedPrefix<T>(a: readonly T[], b: readonly T[]): number {
  const most = Math.min(a.length, b.length);
  let at = 0;
  while (at < most && a[at] === b[at]) at += 1;
  return at;
}
