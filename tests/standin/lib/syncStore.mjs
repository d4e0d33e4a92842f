// One account's backup as the vendor server keeps it, by the server's rules: a revision counter
// raised for every stored piece, file or deletion; calls kept as meta and four parts, each with its
// edit time and revision; files kept whole. A pull answers everything above the caller's cursor.

const PARTS = ['transcript', 'notes', 'summary', 'suggestions'];
const ISO_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/;

/** Milliseconds of an ISO 8601 time, or null when the value is not one. */
export function timeOf(value) {
  if (typeof value !== 'string' || !ISO_TIME.test(value)) return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

const utc = (value) => {
  const ms = timeOf(value);
  return ms === null ? undefined : new Date(ms).toISOString();
};

// Equal times, or a pushed time that is missing or no time, count as not earlier: the push is stored.
const earlier = (pushed, stored) => {
  const p = timeOf(pushed);
  const s = timeOf(stored);
  return p !== null && s !== null && p < s;
};

const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Why a pushed change cannot be read, or null when it can. */
export function changeProblem(change) {
  if (!isObject(change)) return 'a change is not an object';
  if (change.deleted !== undefined && typeof change.deleted !== 'boolean') return 'deleted must be true or false';
  if (change.type === 'file') {
    if (typeof change.path !== 'string' || change.path === '') return 'a file change needs a path';
    if (change.editedAt !== undefined && typeof change.editedAt !== 'string') return 'editedAt must be a text';
    if (change.deleted !== true && typeof change.body !== 'string') return 'a file change needs a text body';
    return null;
  }
  if (change.type !== 'call') return 'type must be "call" or "file"';
  if (typeof change.callKey !== 'string' || change.callKey === '') return 'a call change needs a callKey';
  if (change.restore !== undefined && typeof change.restore !== 'boolean') return 'restore must be true or false';
  const { meta, parts } = change;
  if (meta !== undefined) {
    if (!isObject(meta) || typeof meta.title !== 'string') return 'meta needs a title';
    if (timeOf(meta.startedAt) === null) return 'meta.startedAt must be a time';
    if (meta.endedAt != null && timeOf(meta.endedAt) === null) return 'meta.endedAt must be a time or null';
    if (meta.app != null && typeof meta.app !== 'string') return 'meta.app must be a text or null';
    if (meta.details !== undefined && !isObject(meta.details)) return 'meta.details must be an object';
    if (meta.editedAt !== undefined && typeof meta.editedAt !== 'string') return 'meta.editedAt must be a text';
  }
  if (parts !== undefined) {
    if (!isObject(parts)) return 'parts must be an object';
    for (const [name, part] of Object.entries(parts)) {
      if (!PARTS.includes(name)) return `unknown part "${name}"`;
      if (!isObject(part) || part.body === undefined || part.body === null) return `part "${name}" needs a body`;
      if (part.editedAt !== undefined && typeof part.editedAt !== 'string') return `part "${name}": editedAt`;
    }
  }
  return null;
}

export class SyncStore {
  constructor() {
    this.rev = 0;
    this.calls = new Map();
    this.files = new Map();
    this.pageSize = 50;
    this.pollSeconds = 15;
    this.refuseWith = null;
  }

  bump() {
    this.rev += 1;
    return this.rev;
  }

  /** Results for well-formed changes (see changeProblem), one per change. */
  push(changes) {
    return changes.map((c) => (c.type === 'file' ? this.pushFile(c) : this.pushCall(c)));
  }

  pushCall(c) {
    let call = this.calls.get(c.callKey);
    const restore = Boolean(call?.deleted && !c.deleted && c.restore === true && c.meta);
    if (call?.deleted && !restore) return { status: 'deleted', stale: [] };
    if (c.deleted) {
      if (call) {
        call.deleted = true;
        call.rev = this.bump();
      }
      return { status: 'ok', stale: [] };
    }
    if (!call && !c.meta) return { status: 'missing_call', stale: [] };
    if (this.refuseWith !== null) return { status: this.refuseWith, stale: [] };

    const stale = [];
    if (c.meta) {
      if (call && earlier(c.meta.editedAt, call.meta.editedAt)) {
        stale.push('meta');
      } else {
        const m = c.meta;
        const body = {
          title: m.title, startedAt: utc(m.startedAt), endedAt: utc(m.endedAt) ?? null,
          app: typeof m.app === 'string' ? m.app : null, details: isObject(m.details) ? m.details : {},
        };
        call ??= { rev: 0, deleted: false, parts: {} };
        call.meta = { editedAt: utc(m.editedAt), body, rev: this.bump() };
        this.calls.set(c.callKey, call);
      }
    }
    for (const name of PARTS) {
      const part = c.parts?.[name];
      if (part === undefined) continue;
      if (earlier(part.editedAt, call.parts[name]?.editedAt)) stale.push(name);
      else call.parts[name] = { editedAt: utc(part.editedAt), body: part.body, rev: this.bump() };
    }
    if (restore) {
      // A restored call is new again to every device: all of it takes fresh revisions.
      call.deleted = false;
      call.meta.rev = this.bump();
      for (const name of PARTS) if (call.parts[name]) call.parts[name].rev = this.bump();
    }
    call.rev = Math.max(call.rev, call.meta.rev, ...PARTS.map((n) => call.parts[n]?.rev ?? 0));
    return { status: 'ok', stale };
  }

  pushFile(c) {
    const held = this.files.get(c.path);
    if (held && earlier(c.editedAt, held.editedAt)) return { status: 'ok', stale: ['file'] };
    if (c.deleted) {
      if (held) this.files.set(c.path, { rev: this.bump(), editedAt: c.editedAt, deleted: true });
      return { status: 'ok', stale: [] };
    }
    if (this.refuseWith !== null) return { status: this.refuseWith, stale: [] };
    this.files.set(c.path, { rev: this.bump(), editedAt: c.editedAt, deleted: false, body: c.body });
    return { status: 'ok', stale: [] };
  }

  pull(since) {
    const found = [];
    for (const [callKey, call] of this.calls) {
      if (call.rev <= since) continue;
      if (call.deleted) {
        found.push({ type: 'call', rev: call.rev, callKey, deleted: true });
        continue;
      }
      const parts = {};
      for (const name of PARTS) {
        const part = call.parts[name];
        if (part && part.rev > since) parts[name] = { editedAt: part.editedAt, body: part.body };
      }
      const meta = { editedAt: call.meta.editedAt, ...call.meta.body };
      found.push({ type: 'call', rev: call.rev, callKey, deleted: false, meta, parts });
    }
    for (const [path, file] of this.files) {
      if (file.rev <= since) continue;
      const change = { type: 'file', rev: file.rev, path, editedAt: file.editedAt, deleted: file.deleted };
      if (!file.deleted) change.body = file.body;
      found.push(change);
    }
    found.sort((a, b) => a.rev - b.rev);
    const page = found.slice(0, this.pageSize);
    return {
      changes: page,
      cursor: page.length ? page.at(-1).rev : Math.max(since, 0),
      more: found.length > page.length,
      pollSeconds: this.pollSeconds,
    };
  }

  /** What the account holds, for tests to read back. */
  snapshot() {
    return {
      rev: this.rev,
      calls: Object.fromEntries(this.calls),
      files: Object.fromEntries(this.files),
      pageSize: this.pageSize,
      pollSeconds: this.pollSeconds,
      refuseWith: this.refuseWith,
    };
  }
}
