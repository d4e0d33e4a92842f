// The recovery copy of a call that is not saved yet: "calls/.unsaved/<start ms>.json". A recording is
// written there while it runs and again after every failed save, so that a call is never only in
// memory: a page restart or a crash finds it and offers to save it.
import type { Adapter } from '../foundation/adapterTypes';
import { CALLS_DIR } from '../library/dataLayout';
import type { CallRecord } from '../library/callRecord';
import { parseCallFile } from '../library/readCallFile';
import { serializeCall } from '../library/serializeCall';

export const UNSAVED_DIR = `${CALLS_DIR}/.unsaved`;
/** A running recording's copy is rewritten at most this often. */
export const UNSAVED_WRITE_INTERVAL_MS = 30_000;

export type UnsavedFiles = Pick<Adapter, 'readText' | 'writeText' | 'listDir' | 'trash'>;

export const unsavedPath = (startedAtMs: number): string => `${UNSAVED_DIR}/${Math.trunc(startedAtMs)}.json`;

const FILE_NAME = /^(\d+)\.json$/;

export interface FoundCall {
  path: string;
  record: CallRecord;
}

/**
 * Writes and removes the copies one at a time, in the order asked: a removal is never overtaken by a
 * late write that would bring the copy back.
 */
export class UnsavedCalls {
  private tail: Promise<void> = Promise.resolve();
  /** The text last written per path (without the end time), to skip writes of an unchanged call. */
  private readonly written = new Map<string, string>();
  /** Copies known to be on disk: written here or found there. */
  private readonly known = new Set<string>();

  constructor(private readonly files: UnsavedFiles) {}

  /** Writes the record unless the same call is already there; failures are left for the next write. */
  write(path: string, record: CallRecord): Promise<void> {
    return this.queue(async () => {
      const sameCall = serializeCall({ ...record, endedAt: undefined });
      if (this.written.get(path) === sameCall) return;
      await this.files.writeText(path, serializeCall(record));
      this.written.set(path, sameCall);
      this.known.add(path);
    });
  }

  /** Moves the copy to the trash, when one was written or found; the trash is the only removal there is. */
  remove(path: string): Promise<void> {
    return this.queue(async () => {
      this.written.delete(path);
      if (!this.known.has(path)) return;
      await this.files.trash(path);
      this.known.delete(path);
    });
  }

  /** The oldest readable copy left by an earlier page, if any; unreadable ones stay where they are. */
  async oldest(): Promise<FoundCall | undefined> {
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

  private queue(step: () => Promise<void>): Promise<void> {
    const run = this.tail.then(step);
    this.tail = run.catch(() => undefined);
    return run;
  }
}
