// Which rows of a long list to draw: only those near the viewport, with spacers standing in for the
// rest, so that drawing the list costs the same whatever its length. A contiguous run on top of the
// windowing arithmetic that the focusable lists use.
import { itemAt, itemOffsets } from './windowing';

export interface RowWindow {
  /** Index of the first row drawn. */
  first: number;
  /** Index after the last row drawn. */
  end: number;
  /** Heights of the rows left out above and below the drawn ones. */
  before: number;
  after: number;
}

/**
 * The rows within `margin` pixels of the viewport [top, top + viewport) of a list whose rows are
 * `heights` tall (measured, or estimated until drawn once); with `atEnd`, the viewport is the list's end.
 */
export function rowWindow(
  heights: readonly number[],
  top: number,
  viewport: number,
  margin: number,
  atEnd: boolean,
): RowWindow {
  const count = heights.length;
  const offsets = itemOffsets(count, (index) => heights[index] ?? 0);
  const offset = (index: number) => offsets[index] as number;
  const total = offset(count);
  const viewTop = atEnd ? Math.max(0, total - viewport) : Math.max(0, Math.min(top, total - viewport));
  const from = viewTop - margin;
  const to = viewTop + viewport + margin;
  // The first row whose bottom is below `from`: past any rows of no height that end exactly there.
  let first = from < 0 ? 0 : itemAt(offsets, from);
  while (first < count && offset(first + 1) <= from) first += 1;
  // The first row that starts at or below `to`.
  let end = to > total ? count : itemAt(offsets, to);
  while (end > 0 && offset(end - 1) >= to) end -= 1;
  if (end < count && offset(end) < to) end += 1;
  if (first > end) first = end;
  const before = offset(first);
  return { first, end, before, after: Math.max(0, total - offset(end)) };
}
