// Reads a pull reply. Every change is read alone and one that does not fit is dropped, so a bad
// change never stops the rest of its page; a name that may not take part in this data folder is
// dropped here already, before anything could be written under it, and so is a change nested deeper
// than any call holds.
import { isoSeconds } from '../foundation/ids';
import type { JsonObject, JsonValue } from '../library/record';
import { isTimeText, partNames } from './callPieces';
import type { CallChange, FileChange, MetaChange, PartChange, SyncChange } from './syncChanges';
import { nestedDeeperThan } from './jsonDepth';
import { isCallKey, isSyncedPath } from './syncNames';

export interface PullPage {
  changes: SyncChange[];
  cursor: number;
  more: boolean;
  pollSeconds?: number;
}

type Loose = Record<string, unknown>;

/** A cursor the server can be asked with again: a whole number from 0 that a double holds exactly. */
function isCursor(value: unknown): value is number {
  return Number.isSafeInteger(value) && (value as number) >= 0;
}

function isObject(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/** An ISO 8601 time as UTC without milliseconds, or nothing when it is not one. */
function utcTime(value: unknown): string | undefined {
  if (!isTimeText(value)) return undefined;
  const ms = Date.parse(value);
  if (Number.isNaN(ms)) return undefined;
  const normal = isoSeconds(new Date(ms));
  // A time that moves past year 9999 in UTC has no four-digit form; the call file could not hold it.
  return isTimeText(normal) ? normal : undefined;
}

function withEditedAt<T extends object>(target: T, editedAt: unknown): T & { editedAt?: string } {
  const time = text(editedAt);
  return time === undefined ? target : { editedAt: time, ...target };
}

function readMeta(value: unknown): MetaChange | undefined {
  if (!isObject(value) || typeof value.title !== 'string') return undefined;
  const startedAt = utcTime(value.startedAt);
  if (startedAt === undefined) return undefined;
  return withEditedAt(
    {
      title: value.title,
      startedAt,
      endedAt: utcTime(value.endedAt) ?? null,
      app: text(value.app) ?? null,
      details: isObject(value.details) ? (value.details as JsonObject) : {},
    },
    value.editedAt,
  );
}

function readParts(value: unknown): CallChange['parts'] {
  if (!isObject(value)) return undefined;
  const parts: NonNullable<CallChange['parts']> = {};
  for (const name of partNames) {
    const entry = Object.hasOwn(value, name) ? value[name] : undefined;
    if (!isObject(entry) || entry.body === null || entry.body === undefined) continue;
    parts[name] = withEditedAt<PartChange>({ body: entry.body as JsonValue }, entry.editedAt);
  }
  return parts;
}

/** One pulled change, or nothing when it does not fit or names something that may not take part. */
export function parseChange(value: unknown): SyncChange | undefined {
  if (!isObject(value) || nestedDeeperThan(value)) return undefined;
  if (value.type === 'file') {
    if (typeof value.path !== 'string' || !isSyncedPath(value.path)) return undefined;
    const change: FileChange = { type: 'file', path: value.path, deleted: value.deleted === true };
    if (typeof value.editedAt === 'string') change.editedAt = value.editedAt;
    if (typeof value.body === 'string') change.body = value.body;
    return change;
  }
  if (value.type === 'call') {
    if (typeof value.callKey !== 'string' || !isCallKey(value.callKey)) return undefined;
    const change: CallChange = { type: 'call', callKey: value.callKey, deleted: value.deleted === true };
    const meta = readMeta(value.meta);
    if (meta) change.meta = meta;
    const parts = readParts(value.parts);
    if (parts) change.parts = parts;
    return change;
  }
  return undefined;
}

/**
 * A pull reply: an object with a list of changes and a cursor, else nothing (the server client then
 * fails with "bad_response"). The cursor is saved and sent back as the next `since`, so only a whole
 * number from 0 is taken: 1e308, 0.5 or -1 would be asked for again forever.
 */
export function parsePull(reply: unknown): PullPage | undefined {
  if (!isObject(reply) || !Array.isArray(reply.changes) || !isCursor(reply.cursor)) return undefined;
  const page: PullPage = {
    changes: reply.changes.flatMap((value) => parseChange(value) ?? []),
    cursor: reply.cursor,
    more: reply.more === true,
  };
  if (typeof reply.pollSeconds === 'number' && Number.isFinite(reply.pollSeconds) && reply.pollSeconds > 0)
    page.pollSeconds = reply.pollSeconds;
  return page;
}
