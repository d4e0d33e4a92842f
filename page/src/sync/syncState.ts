// ".sync/state.json": for every piece, what is on disk (local) and what the server is known to hold
// (server). A piece is pending while the two differ. Only the sync engine writes it; everything
// here is pure and changes the state object it is given.
import { isoSeconds } from '../foundation/ids';
import { callPieces, pieceValue, type PieceName, type SplitCall } from './callPieces';
import { pieceHash, textHash } from './hashing';
import { isCallKey, isSyncedPath } from './syncNames';

export interface PieceState {
  /** textHash of the piece as on disk; absent while the piece is absent locally. */
  local?: string;
  /** The hash the server is known to hold; absent when it must (again) receive the piece. */
  server?: string;
  /** When the piece last changed (local: the file time to the second; pulled: as it came). */
  editedAt: string;
}

export interface CallEntry {
  /** modifiedMs of call.json when the engine last read or wrote it. */
  mtime: number;
  pieces: Partial<Record<PieceName, PieceState>>;
  /** Vanished locally; its deletion is still to be pushed. */
  gone?: true;
  /** call.json is not an object or cannot be split. */
  unreadable?: true;
}

export interface FileEntry {
  mtime: number;
  piece: PieceState;
  /** Not UTF-8 text: never pushed. */
  binary?: true;
  gone?: true;
}

export interface SyncState {
  version: 1;
  /** E-mail address of the account this data folder belongs to (compared without letter case). */
  account: string;
  /** The highest pull cursor the server has answered. */
  cursor: number;
  /** Call key to entry; a dictionary without prototype, so any valid key is plain data. */
  calls: Record<string, CallEntry>;
  /** Synced path to entry, likewise without prototype. */
  files: Record<string, FileEntry>;
  lastSyncedAt?: string;
}

/** The edit time of pulled pieces that carried none, and of untouched default templates. */
export const epochTime = '1970-01-01T00:00:00Z';

function dictionary<T>(): Record<string, T> {
  return Object.create(null) as Record<string, T>;
}

export function newSyncState(account: string): SyncState {
  return { version: 1, account, cursor: 0, calls: dictionary(), files: dictionary() };
}

/** A piece state with its keys in the stored order, absent hashes left out. */
function pieceState(local: string | undefined, server: string | undefined, editedAt: string): PieceState {
  const piece: PieceState = {} as PieceState;
  if (local !== undefined) piece.local = local;
  if (server !== undefined) piece.server = server;
  piece.editedAt = editedAt;
  return piece;
}

type Loose = Record<string, unknown>;

function isObject(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function readPiece(value: unknown): PieceState | undefined {
  if (!isObject(value) || typeof value.editedAt !== 'string') return undefined;
  const text = (key: string) => (typeof value[key] === 'string' ? (value[key] as string) : undefined);
  return pieceState(text('local'), text('server'), value.editedAt);
}

function readCallEntry(value: unknown): CallEntry | undefined {
  if (!isObject(value) || typeof value.mtime !== 'number' || !isObject(value.pieces)) return undefined;
  const pieces: CallEntry['pieces'] = {};
  for (const name of callPieces) {
    const piece = Object.hasOwn(value.pieces, name) ? readPiece(value.pieces[name]) : undefined;
    if (piece) pieces[name] = piece;
  }
  const entry: CallEntry = { mtime: value.mtime, pieces };
  if (value.gone === true) entry.gone = true;
  if (value.unreadable === true) entry.unreadable = true;
  return entry;
}

function readFileEntry(value: unknown): FileEntry | undefined {
  if (!isObject(value) || typeof value.mtime !== 'number') return undefined;
  const piece = readPiece(value.piece);
  if (!piece) return undefined;
  const entry: FileEntry = { mtime: value.mtime, piece };
  if (value.binary === true) entry.binary = true;
  if (value.gone === true) entry.gone = true;
  return entry;
}

/**
 * The state in a state file's text, or nothing when there is none, it is not JSON, or it is not
 * version 1 with a string account, a number cursor and objects calls and files. Entries of an
 * unknown shape or under a name that may not take part are dropped: the next scan records them
 * again, and the server settles what it already holds.
 */
export function parseSyncState(text: string | undefined): SyncState | undefined {
  if (text === undefined) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (!isObject(value) || value.version !== 1 || typeof value.account !== 'string') return undefined;
  if (typeof value.cursor !== 'number' || !isObject(value.calls) || !isObject(value.files)) return undefined;
  const state = newSyncState(value.account);
  // A cursor the server could not be asked with again starts the pull over; the rest of the state holds.
  if (Number.isSafeInteger(value.cursor) && value.cursor >= 0) state.cursor = value.cursor;
  for (const [key, raw] of Object.entries(value.calls)) {
    const entry = isCallKey(key) ? readCallEntry(raw) : undefined;
    if (entry) state.calls[key] = entry;
  }
  for (const [path, raw] of Object.entries(value.files)) {
    const entry = isSyncedPath(path) ? readFileEntry(raw) : undefined;
    if (entry) state.files[path] = entry;
  }
  if (typeof value.lastSyncedAt === 'string') state.lastSyncedAt = value.lastSyncedAt;
  return state;
}

/** Local content that the server does not hold (yet). */
export function isPending(piece: PieceState | undefined): boolean {
  return piece?.local !== undefined && piece.local !== piece.server;
}

/** The server holds at least one piece of the call. */
export function onServer(entry: CallEntry): boolean {
  return callPieces.some((name) => entry.pieces[name]?.server !== undefined);
}

/**
 * Records what a scan found of a call: its split content (nothing when it cannot be split). A piece
 * whose hash changed becomes pending with the file's time; a vanished piece loses only its local hash.
 */
export function recordCall(state: SyncState, callKey: string, mtime: number, split: SplitCall | undefined): void {
  if (!isCallKey(callKey)) return;
  const entry = state.calls[callKey] ?? { mtime, pieces: {} };
  state.calls[callKey] = entry;
  entry.mtime = mtime;
  delete entry.gone;
  delete entry.unreadable;
  if (!split) {
    entry.unreadable = true;
    return;
  }
  for (const name of callPieces) {
    const value = pieceValue(split, name);
    const before = entry.pieces[name];
    if (value === undefined) {
      if (before) delete before.local;
      continue;
    }
    const hash = pieceHash(value);
    if (hash === before?.local) continue;
    entry.pieces[name] = pieceState(hash, before?.server, isoSeconds(new Date(mtime)));
  }
}

/**
 * Records what a scan found of a synced file: its text, or nothing when it is not UTF-8 text (then
 * it is binary and never pushed). Equal content keeps the piece state and its edit time.
 */
export function recordFile(
  state: SyncState,
  path: string,
  mtime: number,
  text: string | undefined,
  editedAt: string = isoSeconds(new Date(mtime)),
): void {
  if (!isSyncedPath(path)) return;
  const before = state.files[path]?.piece;
  if (text === undefined) {
    state.files[path] = {
      mtime,
      piece: pieceState(undefined, before?.server, before?.editedAt ?? editedAt),
      binary: true,
    };
    return;
  }
  const hash = textHash(text);
  const piece = before && hash === before.local ? before : pieceState(hash, before?.server, editedAt);
  state.files[path] = { mtime, piece };
}

/**
 * Marks what a scan did not see: an entry the server holds becomes gone (its deletion is pushed),
 * one it never received is forgotten.
 */
export function markGone(
  state: SyncState,
  seenCalls: ReadonlySet<string>,
  seenPaths: ReadonlySet<string>,
  now: Date,
): void {
  for (const [key, entry] of Object.entries(state.calls)) {
    if (seenCalls.has(key) || entry.gone) continue;
    if (onServer(entry)) entry.gone = true;
    else delete state.calls[key];
  }
  for (const [path, entry] of Object.entries(state.files)) {
    if (seenPaths.has(path) || entry.gone) continue;
    const server = entry.piece.server;
    if (server === undefined) delete state.files[path];
    else state.files[path] = { mtime: entry.mtime, piece: pieceState(undefined, server, isoSeconds(now)), gone: true };
  }
}
