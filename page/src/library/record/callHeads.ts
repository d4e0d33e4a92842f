// A saved call's head: everything the lists, Home, folders, the palette and the calendar read of it.
// Its lines and suggestions (most of a call's file) stay on disk until a page or the chat asks for them.
import type { CallRecord } from './callRecord';
import { summaryApartOf, summaryOnFirstUse } from './summaryApart';

export type CallHead = Omit<CallRecord, 'lines' | 'suggestions'>;

/**
 * The record's head: the same members (shared, not copied) in the same order, without lines and
 * suggestions. The lines are never touched, so a record read with lines on first use never reads them; nor
 * is a summary still held aside, which the head then holds aside as well.
 */
export function callHead(record: CallRecord | CallHead): CallHead {
  const head: Record<string, unknown> = {};
  const apart = summaryApartOf(record);
  for (const key of Object.keys(record)) {
    if (key === 'lines' || key === 'suggestions') continue;
    if (key === 'summary' && apart) summaryOnFirstUse(head as unknown as CallHead, apart);
    else head[key] = record[key as keyof CallHead];
  }
  return head as unknown as CallHead;
}

/** Whether a listed entry already carries its whole record (a call placed by a test or just published). */
export function isWholeRecord(entry: CallHead | CallRecord): entry is CallRecord {
  return (
    Array.isArray((entry as Partial<CallRecord>).lines) && Array.isArray((entry as Partial<CallRecord>).suggestions)
  );
}
