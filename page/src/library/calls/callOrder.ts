// The order of the call list, newest first, and the ways a long list is kept in it without sorting it whole.
import type { CallHead } from '../record';

/** Newest start first; calls that started at the same time by id. */
export function newestFirst(a: CallHead, b: CallHead): number {
  const byStart = b.startedAt.getTime() - a.startedAt.getTime();
  if (byStart !== 0) return byStart;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export function isNewestFirst(heads: readonly CallHead[]): boolean {
  for (let i = 1; i < heads.length; i += 1)
    if (newestFirst(heads[i - 1] as CallHead, heads[i] as CallHead) > 0) return false;
  return true;
}

/** The heads sorted newest first; a list read in that order (the usual case) is only checked. */
export function newestFirstOrder(heads: CallHead[]): CallHead[] {
  return isNewestFirst(heads) ? heads : heads.sort(newestFirst);
}

/** Two lists, each newest first, as one. */
export function mergeNewestFirst(a: CallHead[], b: CallHead[]): CallHead[] {
  const out: CallHead[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length)
    out.push(newestFirst(a[i] as CallHead, b[j] as CallHead) <= 0 ? (a[i++] as CallHead) : (b[j++] as CallHead));
  while (i < a.length) out.push(a[i++] as CallHead);
  while (j < b.length) out.push(b[j++] as CallHead);
  return out;
}
