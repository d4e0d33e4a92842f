// Keeping a list in order as items come, without sorting it again.

/** Puts the item into the list, which is in `order`, after every item it does not come before. */
export function insertInOrder<T>(list: T[], item: T, order: (a: T, b: T) => number): void {
  let low = 0;
  let high = list.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (order(list[middle] as T, item) <= 0) low = middle + 1;
    else high = middle;
  }
  list.splice(low, 0, item);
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
