// Changes are the unit of both directions: a push sends local pieces as changes, a pull answers
// the changes other devices made. This builds the changes of a push from pending pieces.
import type { JsonValue } from '../library/record';
import { callPieces, pieceValue, type CallMeta, type PartName, type PieceName, type SplitCall } from './callPieces';
import { pieceHash, textHash } from './hashing';
import { CALL_CHANGE_MARGIN, jsonBytes, syncLimits, utf8Length } from './syncLimits';
import { isPending, onServer, type CallEntry, type FileEntry, type SyncState } from './syncState';

/** Meta as it travels: the piece with the time of its edit (absent when a pulled change had none). */
export interface MetaChange extends CallMeta {
  editedAt?: string;
}

export interface PartChange {
  editedAt?: string;
  body: JsonValue;
}

export interface CallChange {
  type: 'call';
  callKey: string;
  /** Pushed only as true, on a deletion, which carries nothing else; pulled as true or false. */
  deleted?: boolean;
  /** Asks the server to bring back a call it holds as deleted; sent with meta when the server holds no piece. */
  restore?: true;
  meta?: MetaChange;
  parts?: Partial<Record<PartName, PartChange>>;
}

export interface FileChange {
  type: 'file';
  path: string;
  editedAt?: string;
  /** The file's text; absent on a deletion. */
  body?: string;
  deleted?: boolean;
}

export type SyncChange = CallChange | FileChange;

/** What the sent hashes are keyed by: a call's piece names, or "file". */
export type SentKey = PieceName | 'file';

/** One change kept until its push result arrives. */
export interface PushItem {
  change: SyncChange;
  /** The local hashes the change sends. */
  sent: Partial<Record<SentKey, string>>;
  /** The UTF-8 length of the change's compact JSON. */
  bytes: number;
}

function item(change: SyncChange, sent: PushItem['sent']): PushItem {
  return { change, sent, bytes: jsonBytes(change) };
}

/** The deletions to push: gone calls, then gone files with the time each deletion was noticed. */
export function deletionChanges(state: SyncState): PushItem[] {
  const out: PushItem[] = [];
  for (const [callKey, entry] of Object.entries(state.calls)) {
    if (entry.gone) out.push(item({ type: 'call', callKey, deleted: true }, {}));
  }
  for (const [path, entry] of Object.entries(state.files)) {
    if (entry.gone) out.push(item({ type: 'file', path, editedAt: entry.piece.editedAt, deleted: true }, {}));
  }
  return out;
}

interface ReadyPiece {
  name: PieceName;
  hash: string;
  editedAt: string;
  value: JsonValue;
  bytes: number;
}

/**
 * The changes of one call's pending pieces, split again from disk. A piece whose content changed
 * since the scan waits for the next cycle; a piece over itemBytes goes into tooBig. A call the
 * server knows nothing of goes only together with its meta, which then travels in its first change.
 */
export function callChanges(
  callKey: string,
  entry: CallEntry,
  split: SplitCall,
): { out: PushItem[]; tooBig: PieceName[] } {
  const ready: ReadyPiece[] = [];
  const tooBig: PieceName[] = [];
  for (const name of callPieces) {
    const piece = entry.pieces[name];
    const value = pieceValue(split, name);
    if (!piece || !isPending(piece) || value === undefined || pieceHash(value) !== piece.local) continue;
    const bytes = jsonBytes(name === 'meta' ? split.meta.details : value);
    if (bytes > syncLimits.itemBytes) tooBig.push(name);
    else ready.push({ name, hash: piece.local as string, editedAt: piece.editedAt, value, bytes });
  }
  const metaGoes = ready.some((piece) => piece.name === 'meta');
  if (entry.pieces.meta?.server === undefined && !metaGoes) return { out: [], tooBig };

  const out: PushItem[] = [];
  const restore = !onServer(entry);
  let change: CallChange = { type: 'call', callKey };
  let sent: PushItem['sent'] = {};
  let running = 0;
  const close = () => {
    if (Object.keys(sent).length > 0) out.push(item(change, sent));
  };
  for (const piece of ready) {
    if (running + piece.bytes > syncLimits.pushBytes - CALL_CHANGE_MARGIN) {
      close();
      change = { type: 'call', callKey };
      sent = {};
      running = 0;
    }
    if (piece.name === 'meta') {
      if (restore) change.restore = true;
      change.meta = { editedAt: piece.editedAt, ...split.meta };
    } else {
      (change.parts ??= {})[piece.name] = { editedAt: piece.editedAt, body: piece.value };
    }
    sent[piece.name] = piece.hash;
    running += piece.bytes;
  }
  close();
  return { out, tooBig };
}

/**
 * The change of one pending file, its text read again from disk: nothing when the text changed
 * since the scan, "too_big" when it is over itemBytes or its change over pushBytes.
 */
export function fileChange(path: string, entry: FileEntry, text: string): PushItem | 'too_big' | undefined {
  const local = entry.piece.local;
  if (local === undefined || textHash(text) !== local) return undefined;
  if (utf8Length(text) > syncLimits.itemBytes) return 'too_big';
  const pushed = item({ type: 'file', path, editedAt: entry.piece.editedAt, body: text }, { file: local });
  return pushed.bytes > syncLimits.pushBytes ? 'too_big' : pushed;
}
