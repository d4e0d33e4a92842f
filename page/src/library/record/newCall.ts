import type { CallRecord } from './callRecord';
import { callIdFor } from './callId';

type Defaulted = 'id' | 'brief' | 'lines' | 'suggestions' | 'notes';
export type NewCallFields = Omit<CallRecord, Defaulted> & Partial<Pick<CallRecord, Defaulted>>;

/** Completes a just-recorded call with the defaults of an empty record and its id. */
export function newCall(fields: NewCallFields): CallRecord {
  return {
    ...fields,
    id: fields.id ?? callIdFor(fields.title, fields.startedAt),
    brief: fields.brief ?? '',
    lines: fields.lines ?? [],
    suggestions: fields.suggestions ?? [],
    notes: fields.notes ?? '',
  };
}
