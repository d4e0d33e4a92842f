// A saved call's head: everything the lists, Home, folders, the palette and the calendar read of it.
// Its lines and suggestions (most of a call's file) stay on disk until a page or the chat asks for them.
import type { CallRecord } from './callRecord';

export type CallHead = Omit<CallRecord, 'lines' | 'suggestions'>;

/** The record's head: the same members (shared, not copied) without lines and suggestions. */
export function callHead(record: CallRecord | CallHead): CallHead {
  if (!('lines' in record) && !('suggestions' in record)) return record;
  const { lines: _lines, suggestions: _suggestions, ...head } = record as CallRecord;
  return head;
}

/** Whether a listed entry already carries its whole record (a call placed by a test or just published). */
export function isWholeRecord(entry: CallHead | CallRecord): entry is CallRecord {
  return (
    Array.isArray((entry as Partial<CallRecord>).lines) && Array.isArray((entry as Partial<CallRecord>).suggestions)
  );
}
