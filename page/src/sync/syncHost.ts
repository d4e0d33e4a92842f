// Everything the sync engine reaches outside itself: the data folder, the server, the sign-in and
// the stores of the page. The main window's page builds one (mainSyncHost.ts); tests build their own.
import type { FileStatEntry, ListDirEntry } from '../foundation/records';
import type { PushResult } from '../foundation/serverApi';
import type { PullPage } from './pullReader';
import type { SyncChange } from './syncChanges';

export interface SyncFiles {
  /** The file's text, or nothing when it does not exist; rejects for a file that is not UTF-8. */
  readText(path: string): Promise<string | undefined>;
  writeText(path: string, text: string): Promise<void>;
  listDir(path: string): Promise<ListDirEntry[]>;
  stat(paths: string[]): Promise<(FileStatEntry | undefined)[]>;
  /** Moves the file or folder into the trash, whole. */
  trash(path: string): Promise<void>;
  /** False (nothing moved) when the source does not exist; rejects "already exists: <to>". */
  move(from: string, to: string): Promise<boolean>;
}

/** A store whose changes can be heard. */
export interface Subscribable {
  subscribe(listener: () => void): () => void;
}

/** What a cycle changed on disk, for the stores that must reread it. */
export interface Touched {
  calls: boolean;
  files: string[];
}

export interface SyncSession {
  token: string;
  email: string;
}

export interface SettingsReplacedOptions {
  /**
   * The first sync of an account on this data folder: a profile value typed here survives where
   * the account's settings have none.
   */
  keepLocalProfile: boolean;
}

export interface SyncHost {
  files: SyncFiles;
  push(token: string, changes: SyncChange[]): Promise<PushResult[]>;
  pull(token: string, since: number): Promise<PullPage>;
  /** The sign-in token and the account's e-mail address, when both are known. */
  session(): SyncSession | undefined;
  /** A recording, an unsaved call or pending call or folder edits: no account switch now. */
  busy(): boolean;
  /** Holds every store that writes a parked item, once its pending writes are done. */
  beforeAccountMove(): Promise<void>;
  /** Lets the held stores go on (after resetting what belonged to the old account when moved). */
  afterAccountMove(moved: boolean, redirect: (path: string) => string | undefined): Promise<void>;
  /** Moves a saved call's folder to the trash. */
  removeCall(callKey: string): Promise<void>;
  /** Rereads what the cycle changed. */
  applied(touched: Touched): void;
  /** Writes the profile preferences into settings.json. */
  beforePass(): Promise<void>;
  /** Takes the profile preferences from settings.json. */
  settingsReplaced(options: SettingsReplacedOptions): Promise<void>;
  /** A knowledge file that is still an unchanged default template. */
  untouched(path: string, text: string): boolean;
  /** "network", "http_<status>" or "local" (a 401 also tells the sign-in). */
  errorCode(error: unknown): string;
  now(): Date;
}

/** A read error of a file that is not UTF-8 text, as the file store words it. */
export function isNotText(error: unknown): boolean {
  const message = error instanceof Error ? error.message : String(error);
  return /utf-?8/i.test(message);
}

/**
 * A file's text: the empty text when it is missing, nothing when it is not UTF-8 text; any other
 * read error rejects.
 */
export async function readFileText(files: SyncFiles, path: string): Promise<string | undefined> {
  try {
    return (await files.readText(path)) ?? '';
  } catch (error) {
    if (isNotText(error)) return undefined;
    throw error;
  }
}
