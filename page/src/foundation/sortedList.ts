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
