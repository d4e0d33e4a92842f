// Which rows of a long list to draw: only those near the viewport, with spacers standing in for the
// rest, so that drawing the list costs the same whatever its length.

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
  let total = 0;
  for (const height of heights) total += height;
  const viewTop = atEnd ? Math.max(0, total - viewport) : Math.max(0, Math.min(top, total - viewport));
  const from = viewTop - margin;
  const to = viewTop + viewport + margin;
  let first = heights.length;
  let end = heights.length;
  let before = total;
  let offset = 0;
  for (let index = 0; index < heights.length; index++) {
    const bottom = offset + (heights[index] ?? 0);
    if (first === heights.length && bottom > from) {
      first = index;
      before = offset;
    }
    if (offset >= to) {
      end = index;
      break;
    }
    offset = bottom;
  }
  if (first > end) first = end;
  let drawn = 0;
  for (let index = first; index < end; index++) drawn += heights[index] ?? 0;
  return { first, end, before, after: Math.max(0, total - before - drawn) };
}
