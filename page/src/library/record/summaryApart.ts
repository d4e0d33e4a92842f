// A call's summary read when first used. A first list reads every call's head and looks at no summary,
// which is more than half of a head: the program sends the summaries apart, and each head holds its own
// text aside until a page, the chat or the head cache asks for it.
import type { CallHead } from './callHeads';
import type { CallSummary } from './callRecord';

export interface SummaryApart {
  /** The summary's action items not done, as the list counts them without reading it. */
  readonly openItems: number;
  /** The summary, read once for every head holding it. */
  summary(): CallSummary | undefined;
  /**
   * The summary's JSON text while the summary is not read, when none of its strings has a "\u" escape (which
   * may write any character): every text of the summary then stands in it as written, between quotes, but
   * for the characters with a short escape (quote, backslash, slash, backspace and the line breaks and tabs).
   * Nothing otherwise.
   */
  plainText(): string | undefined;
}

const APART = Symbol('summary apart');

interface HoldsApart {
  [APART]?: SummaryApart | undefined;
}

/**
 * Gives `head` its summary on first use: read as it would have been at once, then a plain member like any
 * other (storing a summary replaces it). The member takes its place among the others where it is given.
 */
export function summaryOnFirstUse(head: CallHead, apart: SummaryApart): void {
  Object.defineProperty(head, APART, { value: apart, writable: true, configurable: true });
  Object.defineProperty(head, 'summary', {
    get(this: CallHead): CallSummary | undefined {
      const summary = apart.summary();
      settle(this, summary);
      return summary;
    },
    set(this: CallHead, summary: CallSummary | undefined) {
      settle(this, summary);
    },
    enumerable: true,
    configurable: true,
  });
}

function settle(head: CallHead, summary: CallSummary | undefined): void {
  (head as HoldsApart)[APART] = undefined;
  Object.defineProperty(head, 'summary', { value: summary, enumerable: true, writable: true, configurable: true });
}

/** The summary `head` holds aside, while it has not been read. */
export function summaryApartOf(head: CallHead): SummaryApart | undefined {
  return (head as HoldsApart)[APART];
}

/**
 * Reads the summaries these heads still hold aside, a slice of the page's time at a time once the page has
 * had a turn: after a first list, so that the action items' page, a question or the head cache finds them read
 * and each answer's text is let go.
 */
export async function readSummariesAside(
  heads: readonly CallHead[],
  turn: () => Promise<void>,
  slice: () => Promise<void>,
): Promise<void> {
  await turn();
  for (const head of heads) {
    if (summaryApartOf(head) === undefined) continue;
    await slice();
    readSummary(head);
  }
}

function readSummary(head: CallHead): CallSummary | undefined {
  return head.summary;
}

/** How many of the head's action items are not done, its summary left unread where it is held aside. */
export function openItemsOf(head: CallHead): number {
  const apart = summaryApartOf(head);
  if (apart) return apart.openItems;
  let open = 0;
  for (const item of head.summary?.actionItems ?? []) if (!item.done) open += 1;
  return open;
}
