import type { ReadProgress } from '../../../library/calls';

// The digits are grouped by hand: the engine's first number format sets up its locale data, about 18 ms of
// the first progress drawn in WebKit, in the middle of the first start's reading.
const count = (n: number): string => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');

/** "Reading your calls… 3,120 of 10,000" while the first list is built from the call files. */
export function readingText(progress: ReadProgress): string {
  return `Reading your calls… ${count(progress.done)} of ${count(progress.total)}`;
}

export function ReadingProgress({ progress }: { progress: ReadProgress | undefined }) {
  if (!progress) return null;
  return (
    <p className="recent__reading ui-secondary" role="status">
      {readingText(progress)}
    </p>
  );
}
