// The server's rules as a model: the browser preview answers the sync endpoints with it, and tests
// hold the client and the local stand-in of the vendor server to it. It keeps one revision counter;
// every stored piece, file or deletion takes the next revision, and a pull answers what has a
// revision above the caller's cursor.
import type { JsonObject, JsonValue } from '../library/record';
import { isTimeText, partNames, type PartName } from './callPieces';

export interface StoredPiece<T> {
  editedAt?: string;
  body: T;
  rev: number;
}

export interface StoredMeta {
  title: string;
  startedAt: string;
  endedAt: string | null;
  app: string | null;
  details: JsonObject;
}

export interface StoredCall {
  rev: number;
  deleted: boolean;
  meta: StoredPiece<StoredMeta>;
  parts: Partial<Record<PartName, StoredPiece<JsonValue>>>;
}

export interface StoredFile {
  rev: number;
  editedAt?: string;
  deleted: boolean;
  body?: string;
}

export interface SyncPushResult {
  status: string;
  stale: string[];
}

export interface SyncPullReply {
  changes: JsonObject[];
  cursor: number;
  more: boolean;
  pollSeconds: number;
}

/** A push the server cannot read; it stores nothing of it (the stand-in answers 400). */
export class BadSyncPush extends Error {
  constructor(reason: string) {
    super(`invalid push: ${reason}`);
    this.name = 'BadSyncPush';
  }
}

type Loose = Record<string, unknown>;

function isObject(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A time's instant in ms, or nothing when it is not an ISO 8601 time. */
function instant(value: unknown): number | undefined {
  if (!isTimeText(value)) return undefined;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? undefined : ms;
}

/** UTC with milliseconds, the server's own form of the times it keeps. */
function utcMillis(value: unknown): string | undefined {
  const ms = instant(value);
  return ms === undefined ? undefined : new Date(ms).toISOString();
}

/** The stored edit is later than the pushed one; a pushed time that is absent or no time is never earlier. */
function storedIsLater(stored: string | undefined, pushed: unknown): boolean {
  const a = instant(stored);
  const b = instant(pushed);
  return a !== undefined && b !== undefined && a > b;
}

function check(ok: boolean, reason: string): void {
  if (!ok) throw new BadSyncPush(reason);
}

const optionalText = (value: unknown) => value === undefined || typeof value === 'string';
const optionalFlag = (value: unknown) => value === undefined || typeof value === 'boolean';

function checkMeta(meta: unknown, at: string): void {
  check(isObject(meta), `${at}.meta is not an object`);
  const m = meta as Loose;
  check(typeof m.title === 'string', `${at}.meta.title is not a text`);
  check(instant(m.startedAt) !== undefined, `${at}.meta.startedAt is not a time`);
  check(m.endedAt === undefined || m.endedAt === null || instant(m.endedAt) !== undefined, `${at}.meta.endedAt`);
  check(m.app === undefined || m.app === null || typeof m.app === 'string', `${at}.meta.app is not a text`);
  check(m.details === undefined || isObject(m.details), `${at}.meta.details is not an object`);
  check(optionalText(m.editedAt), `${at}.meta.editedAt is not a text`);
}

function checkParts(parts: unknown, at: string): void {
  check(isObject(parts), `${at}.parts is not an object`);
  for (const [name, part] of Object.entries(parts as Loose)) {
    check((partNames as readonly string[]).includes(name), `${at}.parts has no part "${name}"`);
    check(isObject(part), `${at}.parts.${name} is not an object`);
    const p = part as Loose;
    check(p.body !== undefined && p.body !== null, `${at}.parts.${name}.body is missing`);
    check(optionalText(p.editedAt), `${at}.parts.${name}.editedAt is not a text`);
  }
}

/** Throws BadSyncPush unless the change has the shape of a pushed call or file change. */
export function checkPushedChange(change: unknown, at: string): void {
  check(isObject(change), `${at} is not an object`);
  const c = change as Loose;
  check(optionalFlag(c.deleted), `${at}.deleted is not true or false`);
  if (c.type === 'call') {
    check(typeof c.callKey === 'string' && c.callKey !== '', `${at}.callKey is not a name`);
    check(optionalFlag(c.restore), `${at}.restore is not true or false`);
    if (c.meta !== undefined) checkMeta(c.meta, at);
    if (c.parts !== undefined) checkParts(c.parts, at);
    return;
  }
  check(c.type === 'file', `${at}.type is neither "call" nor "file"`);
  check(typeof c.path === 'string' && c.path !== '', `${at}.path is not a name`);
  check(optionalText(c.editedAt), `${at}.editedAt is not a text`);
  check(c.deleted === true || typeof c.body === 'string', `${at}.body is not a text`);
}

export class MockSyncServer {
  /** The revision counter: the revision of the last stored piece, file or deletion. */
  rev = 0;
  readonly calls = new Map<string, StoredCall>();
  readonly files = new Map<string, StoredFile>();
  pollSeconds = 15;
  pageSize = 50;
  /** When set, every later change that would be stored is refused with this status. */
  refuseWith: string | undefined = undefined;

  /** One result per change, in order; throws BadSyncPush (storing nothing) when a change is unreadable. */
  push(changes: unknown[]): SyncPushResult[] {
    changes.forEach((change, i) => checkPushedChange(change, `changes[${i}]`));
    return changes.map((change) => {
      const c = change as Loose;
      return c.type === 'call' ? this.pushCall(c) : this.pushFile(c);
    });
  }

  private next(): number {
    this.rev += 1;
    return this.rev;
  }

  private pushCall(c: Loose): SyncPushResult {
    const key = c.callKey as string;
    const held = this.calls.get(key);
    const meta = c.meta as Loose | undefined;
    const restoring = held?.deleted === true && c.deleted !== true && c.restore === true && meta !== undefined;
    if (held?.deleted && !restoring) return { status: 'deleted', stale: [] };
    if (c.deleted === true) {
      if (held) {
        held.deleted = true;
        held.rev = this.next();
      }
      return { status: 'ok', stale: [] };
    }
    if (!held && !meta) return { status: 'missing_call', stale: [] };
    if (this.refuseWith !== undefined) return { status: this.refuseWith, stale: [] };

    const stale: string[] = [];
    let call = held;
    if (meta) {
      if (call && storedIsLater(call.meta.editedAt, meta.editedAt)) stale.push('meta');
      else {
        const stored = { editedAt: utcMillis(meta.editedAt), body: this.metaBody(meta), rev: this.next() };
        if (call) call.meta = stored;
        else this.calls.set(key, (call = { rev: 0, deleted: false, meta: stored, parts: {} }));
      }
    }
    const stored = call as StoredCall;
    const parts = (c.parts ?? {}) as Loose;
    for (const name of partNames) {
      if (!Object.hasOwn(parts, name)) continue;
      const part = parts[name] as Loose;
      if (storedIsLater(stored.parts[name]?.editedAt, part.editedAt)) stale.push(name);
      else stored.parts[name] = { editedAt: utcMillis(part.editedAt), body: part.body as JsonValue, rev: this.next() };
    }
    if (restoring) {
      // Every device pulls the whole call again.
      stored.deleted = false;
      stored.meta.rev = this.next();
      for (const name of partNames) {
        const part = stored.parts[name];
        if (part) part.rev = this.next();
      }
    }
    stored.rev = Math.max(stored.rev, stored.meta.rev, ...partNames.map((name) => stored.parts[name]?.rev ?? 0));
    return { status: 'ok', stale };
  }

  private metaBody(meta: Loose): StoredMeta {
    return {
      title: meta.title as string,
      startedAt: utcMillis(meta.startedAt) as string,
      endedAt: utcMillis(meta.endedAt) ?? null,
      app: typeof meta.app === 'string' ? meta.app : null,
      details: isObject(meta.details) ? (meta.details as JsonObject) : {},
    };
  }

  private pushFile(c: Loose): SyncPushResult {
    const path = c.path as string;
    const held = this.files.get(path);
    if (held && storedIsLater(held.editedAt, c.editedAt)) return { status: 'ok', stale: ['file'] };
    const editedAt = c.editedAt as string | undefined;
    if (c.deleted === true) {
      if (held) this.files.set(path, { rev: this.next(), editedAt, deleted: true });
      return { status: 'ok', stale: [] };
    }
    if (this.refuseWith !== undefined) return { status: this.refuseWith, stale: [] };
    this.files.set(path, { rev: this.next(), editedAt, deleted: false, body: c.body as string });
    return { status: 'ok', stale: [] };
  }

  /** The changes with a revision above `since`, in revision order, one page at a time. */
  pull(since: number): SyncPullReply {
    const from = Number.isFinite(since) ? since : 0;
    const found: JsonObject[] = [];
    for (const [callKey, call] of this.calls) {
      if (call.rev > from) found.push(this.callChange(callKey, call, from));
    }
    for (const [path, file] of this.files) {
      if (file.rev <= from) continue;
      const change: JsonObject = { type: 'file', rev: file.rev, path };
      if (file.editedAt !== undefined) change.editedAt = file.editedAt;
      change.deleted = file.deleted;
      if (!file.deleted && file.body !== undefined) change.body = file.body;
      found.push(change);
    }
    found.sort((a, b) => (a.rev as number) - (b.rev as number));
    const page = found.slice(0, this.pageSize);
    const last = page[page.length - 1];
    return {
      changes: page,
      cursor: last ? (last.rev as number) : Math.max(from, 0),
      more: found.length > page.length,
      pollSeconds: this.pollSeconds,
    };
  }

  private callChange(callKey: string, call: StoredCall, since: number): JsonObject {
    if (call.deleted) return { type: 'call', rev: call.rev, callKey, deleted: true };
    const meta: JsonObject = {};
    if (call.meta.editedAt !== undefined) meta.editedAt = call.meta.editedAt;
    Object.assign(meta, call.meta.body);
    const parts: JsonObject = {};
    for (const name of partNames) {
      const part = call.parts[name];
      if (!part || part.rev <= since) continue;
      parts[name] = part.editedAt === undefined ? { body: part.body } : { editedAt: part.editedAt, body: part.body };
    }
    return { type: 'call', rev: call.rev, callKey, deleted: false, meta, parts };
  }
}
