// The recovery copy of a call that is not saved yet: "calls/.unsaved/<start ms>.json". A recording is
// written there a few seconds after each change while it runs, when it stops and before and after
// every save attempt, so that a call is never only in memory: a page restart or a crash finds it and
// offers to save it. Once the call is saved the copy is deleted.
import type { Adapter } from '../foundation/adapterTypes';
import { type CallRecord, CALLS_DIR } from '../library/record';
import { parseCallFile, serializeCall } from '../library/calls';

export const UNSAVED_DIR = `${CALLS_DIR}/.unsaved`;
/**
 * How long after a change the copy is written. Changes meanwhile join that write, so a busy call writes
 * at most this often, and a final is on disk within this delay plus one write.
 */
export const UNSAVED_WRITE_DELAY_MS = 3_000;

export type UnsavedFiles = Pick<Adapter, 'readText' | 'writeText' | 'listDir' | 'removeUnsavedCopy'>;

export const unsavedPath = (startedAtMs: number): string => `${UNSAVED_DIR}/${Math.trunc(startedAtMs)}.json`;

const FILE_NAME = /^(\d+)\.json$/;

export interface FoundCall {
  path: string;
  record: CallRecord;
}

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
        const record = parseCallFile(text);
        this.known.add(path);
        return { path, record };
      } catch {
        // Another copy may still be readable.
      }
    }
    return undefined;
  }

  /** True when `saved` is the call the copy holds: the same id, or the same start and speaker lines. */
  static isSavedAs(copy: CallRecord, saved: CallRecord): boolean {
    if (saved.id === copy.id) return true;
    if (saved.startedAt.getTime() !== copy.startedAt.getTime() || saved.lines.length !== copy.lines.length)
      return false;
    return saved.lines.every((line, i) => line.speaker === copy.lines[i]?.speaker && line.text === copy.lines[i]?.text);
  }

  private queue(step: () => Promise<void>): Promise<void> {
    const run = this.tail.then(step);
    this.tail = run.catch(() => undefined);
    return run;
  }
}
