/**
 * Which items of a long list to draw. Pure arithmetic over item heights (measured where known, estimated
 * elsewhere), so that a list of 100,000 rows costs the DOM of the few dozen a user can see.
 */

/** A run of items to draw, `from` to `to` inclusive. */
export interface Segment {
  from: number;
  to: number;
}

/** Where each item starts: `offsets[i]` is the top of item i, `offsets[count]` the list's whole height. */
export function itemOffsets(
  count: number,
  heightOf: (index: number) => number,
  kept?: { offsets: Float64Array; from: number },
): Float64Array {
  const offsets = new Float64Array(count + 1);
  // The items before `from` are those the kept offsets were worked out for, at the same heights.
  const from = kept ? Math.max(0, Math.min(kept.from, count, kept.offsets.length - 1)) : 0;
  if (kept && from > 0) offsets.set(kept.offsets.subarray(0, from + 1));
  for (let i = from; i < count; i += 1) offsets[i + 1] = (offsets[i] as number) + heightOf(i);
  return offsets;
}

/** The item that covers `y` (clamped to the list). */
export function itemAt(offsets: Float64Array, y: number): number {
  const count = offsets.length - 1;
  if (count <= 0) return 0;
  let low = 0;
  let high = count - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if ((offsets[middle] as number) <= y) low = middle;
    else high = middle - 1;
  }
  return low;
}

export interface WindowRequest {
  offsets: Float64Array;
  /** The visible part of the list, in the list's own coordinates (may reach outside it). */
  viewTop: number;
  viewBottom: number;
  /** Pixels drawn beyond each edge of the view, so that scrolling shows rows already there. */
  margin: number;
  /** Items that hold or may soon hold focus; each is drawn with `around` neighbours on either side. */
  focus: readonly number[];
  around: number;
  /** Items always drawn, such as the first and last, so Tab from outside enters where it did before. */
  keep: readonly number[];
}

/** The sorted, disjoint runs of items to draw. */
export function windowSegments(request: WindowRequest): Segment[] {
  const { offsets, viewTop, viewBottom, margin, focus, around, keep } = request;
  const count = offsets.length - 1;
  if (count <= 0) return [];
  const last = count - 1;
  const runs: Segment[] = [];
  const total = offsets[count] as number;
  if (viewBottom + margin > 0 && viewTop - margin < total) {
    runs.push({ from: itemAt(offsets, viewTop - margin), to: itemAt(offsets, viewBottom + margin) });
  }
  for (const index of focus) {
    if (index < 0 || index > last) continue;
    runs.push({ from: Math.max(0, index - around), to: Math.min(last, index + around) });
  }
  for (const index of keep) if (index >= 0 && index <= last) runs.push({ from: index, to: index });
  runs.sort((a, b) => a.from - b.from);
  const merged: Segment[] = [];
  for (const run of runs) {
    const previous = merged[merged.length - 1];
    if (previous && run.from <= previous.to + 1) previous.to = Math.max(previous.to, run.to);
    else merged.push({ ...run });
  }
  return merged;
}
