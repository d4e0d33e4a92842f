import type { ReadProgress } from '../../../library/calls';

const count = (n: number): string => n.toLocaleString('en-US');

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
