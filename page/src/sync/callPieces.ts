// A saved call travels as five pieces, so that an edit of the notes on one device and a longer
// transcript on another both survive: meta (title, times, app and every other key of the record),
// then the four parts, each the value of one record key.
import type { JsonObject, JsonValue } from '../library/record';

/** The pieces of a call, in the order used everywhere. */
export const callPieces = ['meta', 'transcript', 'notes', 'summary', 'suggestions'] as const;
export type PieceName = (typeof callPieces)[number];
export type PartName = Exclude<PieceName, 'meta'>;
export const partNames: readonly PartName[] = ['transcript', 'notes', 'summary', 'suggestions'];

/** The record key that holds each part. */
export const partKeys: Readonly<Record<PartName, string>> = {
  transcript: 'lines',
  notes: 'notes',
  summary: 'summary',
  suggestions: 'suggestions',
};

/** Keys of the record that meta names itself or that are parts; everything else is a detail. */
const RESERVED = new Set(['id', 'title', 'startedAt', 'endedAt', 'app', 'lines', 'notes', 'summary', 'suggestions']);

export interface CallMeta {
  title: string;
  startedAt: string;
  endedAt: string | null;
  app: string | null;
  /** Every key of the record that is neither reserved nor a part, with its value. */
  details: JsonObject;
}

export interface SplitCall {
  meta: CallMeta;
  /** The parts whose record key holds a value other than null. */
  parts: Partial<Record<PartName, JsonValue>>;
}

const MAX_TITLE_UNITS = 500;
const MAX_APP_UNITS = 200;
const TIME_TEXT = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/;

/** The shape of an ISO 8601 time with seconds and a zone; the ranges of the numbers are not tested. */
export function isTimeText(value: unknown): value is string {
  return typeof value === 'string' && TIME_TEXT.test(value);
}

/** Sets a member as plain data, also one named "__proto__", which assignment would turn into a prototype. */
export function setMember(object: JsonObject, key: string, value: JsonValue): void {
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
}

function has(object: JsonObject, key: string): boolean {
  return Object.hasOwn(object, key);
}

/** The pieces of a call record, or nothing when it cannot be synced (lengths count UTF-16 code units). */
export function splitCall(record: JsonObject): SplitCall | undefined {
  const { title, startedAt, endedAt, app } = record;
  if (typeof title !== 'string' || title.length > MAX_TITLE_UNITS) return undefined;
  if (!isTimeText(startedAt)) return undefined;
  if (endedAt !== undefined && endedAt !== null && !isTimeText(endedAt)) return undefined;
  if (typeof app === 'string' && app.length > MAX_APP_UNITS) return undefined;
  const details: JsonObject = {};
  for (const key of Object.keys(record)) {
    if (!RESERVED.has(key)) setMember(details, key, record[key] as JsonValue);
  }
  const parts: SplitCall['parts'] = {};
  for (const name of partNames) {
    const value = has(record, partKeys[name]) ? record[partKeys[name]] : undefined;
    if (value !== undefined && value !== null) parts[name] = value;
  }
  return {
    meta: {
      title,
      startedAt,
      endedAt: isTimeText(endedAt) ? endedAt : null,
      app: typeof app === 'string' ? app : null,
      details,
    },
    parts,
  };
}

/** The content of one piece of a split call: meta whole, or a part's value (absent when the part is). */
export function pieceValue(split: SplitCall, name: PieceName): JsonValue | undefined {
  return name === 'meta' ? (split.meta as unknown as JsonValue) : split.parts[name];
}

/** Pulled pieces of one call: meta (without its edit time) and any parts, each a JSON value. */
export interface PulledPieces {
  meta?: CallMeta;
  parts: Partial<Record<PartName, JsonValue>>;
}

/** The record to write for a call from its local record (if any) and the pieces pulled for it. */
export function joinCall(callKey: string, local: JsonObject | undefined, pulled: PulledPieces): JsonObject {
  const record: JsonObject = {};
  for (const key of Object.keys(local ?? {})) setMember(record, key, (local as JsonObject)[key] as JsonValue);
  const { meta } = pulled;
  if (meta) {
    const keep = new Set(Object.values(partKeys));
    for (const key of Object.keys(record)) if (!keep.has(key)) delete record[key];
    for (const key of Object.keys(meta.details)) {
      if (!RESERVED.has(key)) setMember(record, key, meta.details[key] as JsonValue);
    }
    record.title = meta.title;
    record.startedAt = meta.startedAt;
    if (meta.endedAt !== null) record.endedAt = meta.endedAt;
    if (meta.app !== null) record.app = meta.app;
  }
  for (const name of partNames) {
    const value = pulled.parts[name];
    if (value !== undefined) setMember(record, partKeys[name], value);
  }
  record.id = callKey;
  return record;
}
