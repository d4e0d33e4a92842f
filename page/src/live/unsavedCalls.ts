// The recovery copy of a call that is not saved yet: "calls/.unsaved/<start ms>.json". A recording is
// written there a few seconds after each change while it runs, when it stops and before and after
// every save attempt, so that a call is never only in memory: a page restart or a crash finds it and
// offers to save it. Once the call is saved the copy is deleted.
import type { Adapter } from '../foundation/adapterTypes';
import type { TakenDrafts } from '../library/calendar';
import { type CallLine, type CallRecord, CALLS_DIR, type JsonObject, type JsonValue } from '../library/record';
import { parseCallFile, serializeCall } from '../library/calls';

export const UNSAVED_DIR = `${CALLS_DIR}/.unsaved`;
/**
 * How long after a change the copy is written. Changes meanwhile join that write, so a busy call writes
 * at most this often, and a final is on disk within this delay plus one write.
 */
export const UNSAVED_WRITE_DELAY_MS = 3_000;
/** How long after the user's own text changes the copy is written: only the page holds that text. */
export const NOTES_WRITE_DELAY_MS = 400;

export type UnsavedFiles = Pick<Adapter, 'readText' | 'writeText' | 'listDir' | 'removeUnsavedCopy'>;

export const unsavedPath = (startedAtMs: number): string => `${UNSAVED_DIR}/${Math.trunc(startedAtMs)}.json`;

const FILE_NAME = /^(\d+)\.json$/;

/** The start (milliseconds) a copy's path is named by; NaN for any other path. */
export const unsavedStart = (path: string): number =>
  Number(FILE_NAME.exec(path.slice(UNSAVED_DIR.length + 1))?.[1] ?? NaN);

export interface FoundCall {
  path: string;
  record: CallRecord;
  /** The drafts the call took, when the files may still hold them. */
  taken?: TakenDrafts;
}

/** The member of a copy that names the drafts its call took; never part of a saved call. */
const MOVED = 'movedDrafts';

/** The copy's record with the drafts its call took, so that a crash before the drafts let go can tell. */
export function withTaken(record: CallRecord, taken: TakenDrafts | undefined): CallRecord {
  if (!taken) return record;
  const moved: JsonObject = { drafts: { ...taken.drafts } };
  if (taken.note !== undefined) moved.note = taken.note;
  return { ...record, extra: { ...record.extra, [MOVED]: moved } };
}

/** A copy's record without what `withTaken` added, and the drafts it names. */
function splitTaken(record: CallRecord): { record: CallRecord; taken?: TakenDrafts } {
  const extra = record.extra;
  if (!extra || !Object.hasOwn(extra, MOVED)) return { record };
  const { [MOVED]: moved, ...rest } = extra;
  const plain: CallRecord = { ...record };
  if (Object.keys(rest).length > 0) plain.extra = rest;
  else delete plain.extra;
  const taken = readTaken(moved);
  return taken ? { record: plain, taken } : { record: plain };
}

function readTaken(value: JsonValue | undefined): TakenDrafts | undefined {
  if (!isObject(value)) return undefined;
  const taken: TakenDrafts = { drafts: {} };
  const drafts = value.drafts;
  if (isObject(drafts)) {
    for (const [key, text] of Object.entries(drafts)) {
      if (typeof text === 'string') {
        Object.defineProperty(taken.drafts, key, { value: text, enumerable: true, writable: true, configurable: true });
      }
    }
  }
  if (typeof value.note === 'string') taken.note = value.note;
  return taken;
}

const isObject = (value: JsonValue | undefined): value is JsonObject =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A write asked for and not yet begun: later writes of the same copy only replace its record. */
interface WaitingWrite {
  path: string;
  record: CallRecord;
  done: Promise<void>;
}

/**
 * Writes and removes the copies one at a time, in the order asked: a removal is never overtaken by a
 * late write that would bring the copy back. On a slow disk writes asked for while one runs do not pile
 * up: at most one waits, and it writes the newest record it was given.
 */
export class UnsavedCalls {
  private tail: Promise<void> = Promise.resolve();
  private waiting: WaitingWrite | undefined;
  /** The text last written per path (without the end time), to skip writes of an unchanged call. */
  private readonly written = new Map<string, string>();
  /** Copies known to be on disk: written here or found there. */
  private readonly known = new Set<string>();

  constructor(private readonly files: UnsavedFiles) {}

  /** Writes the record unless the same call is already there; failures are left for the next write. */
  write(path: string, record: CallRecord): Promise<void> {
    const waiting = this.waiting;
    if (waiting?.path === path) {
      waiting.record = record;
      return waiting.done;
    }
    const write: WaitingWrite = { path, record, done: Promise.resolve() };
    write.done = this.queue(async () => {
      if (this.waiting === write) this.waiting = undefined;
      const latest = write.record;
      const sameCall = serializeCall({ ...latest, endedAt: undefined });
      if (this.written.get(path) === sameCall) return;
      await this.files.writeText(path, serializeCall(latest));
      this.written.set(path, sameCall);
      this.known.add(path);
    });
    this.waiting = write;
    return write.done;
  }

  /** Deletes the copy, when one was written or found: it is scratch, never something for the trash. */
  remove(path: string): Promise<void> {
    // A write asked for after this removal must come after it.
    this.waiting = undefined;
    return this.queue(async () => {
      this.written.delete(path);
      if (!this.known.has(path)) return;
      await this.files.removeUnsavedCopy(path.slice(UNSAVED_DIR.length + 1));
      this.known.delete(path);
    });
  }

  /**
   * The oldest readable copy left by an earlier page, if any, other than the paths in `skip`;
   * unreadable ones stay where they are.
   */
  async oldest(skip: ReadonlySet<string> = new Set()): Promise<FoundCall | undefined> {
    let names: string[];
    try {
      const entries = await this.files.listDir(UNSAVED_DIR);
      names = entries.filter((entry) => !entry.isDir && FILE_NAME.test(entry.name)).map((entry) => entry.name);
    } catch {
      return undefined;
    }
    names.sort((a, b) => Number(FILE_NAME.exec(a)?.[1]) - Number(FILE_NAME.exec(b)?.[1]));
    for (const name of names) {
      const path = `${UNSAVED_DIR}/${name}`;
      if (skip.has(path)) continue;
      try {
        const text = await this.files.readText(path);
        if (!text) continue;
        const found = splitTaken(parseCallFile(text));
        this.known.add(path);
        return { path, ...found };
      } catch {
        // Another copy may still be readable.
      }
    }
    return undefined;
  }

  /**
   * True when `saved` holds everything the copy holds: the same start, every line of the copy (in its
   * order), and the copy's notes or notes that contain them. Ids are a start second and a title slug, so
   * another call may share the copy's id, and a call saved beside a namesake has another; neither tells
   * anything. Times are compared to the second, as the files keep them.
   */
  static isSavedAs(copy: CallRecord, saved: CallRecord): boolean {
    if (!UnsavedCalls.sameStart(copy, saved) || !saved.notes.includes(copy.notes)) return false;
    let at = 0;
    for (const line of copy.lines) {
      while (at < saved.lines.length && !sameLine(saved.lines[at] as CallLine, line)) at += 1;
      if (at === saved.lines.length) return false;
      at += 1;
    }
    return true;
  }

  /** Whether two calls started in the same second, as their files keep the time. */
  static sameStart(a: Pick<CallRecord, 'startedAt'>, b: Pick<CallRecord, 'startedAt'>): boolean {
    return seconds(a.startedAt) === seconds(b.startedAt);
  }

  private queue(step: () => Promise<void>): Promise<void> {
    const run = this.tail.then(step);
    this.tail = run.catch(() => undefined);
    return run;
  }
}

const seconds = (date: Date): number => Math.floor(date.getTime() / 1000);

const sameLine = (a: CallLine, b: CallLine): boolean =>
  a.speaker === b.speaker && a.text === b.text && seconds(a.at) === seconds(b.at);
