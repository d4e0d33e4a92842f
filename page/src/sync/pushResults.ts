// What one push result means to the local state. A refused or stale piece must never be recorded
// as backed up: the state would then say "on the server" for content the server does not hold,
// and this device and the account would stay apart for good.
import type { PushResult } from '../foundation/serverApi';
import { callPieces, type PieceName } from './callPieces';
import type { CallChange, FileChange, PushItem } from './syncChanges';
import { onServer, type SyncState } from './syncState';

export type PushOutcome = 'done' | 'resend' | 'remove_local' | 'storage_full' | 'unknown';

function staleNames(result: PushResult): Set<string> {
  return new Set(result.stale.filter((name): name is string => typeof name === 'string'));
}

function applyFile(state: SyncState, change: FileChange, sent: PushItem['sent'], result: PushResult): PushOutcome {
  const entry = state.files[change.path];
  const stale = staleNames(result).has('file');
  // The server holds a later edit: pull everything again so that the conflict rule settles it.
  if (stale) state.cursor = 0;
  if (change.deleted) {
    if (!entry) return 'done';
    if (entry.gone) delete state.files[change.path];
    // Back on disk since the deletion was sent: push it again as new, unless the server kept its own.
    else if (!stale) delete entry.piece.server;
    return 'done';
  }
  if (result.status === 'ok' && !stale && entry && sent.file !== undefined) entry.piece.server = sent.file;
  return 'done';
}

function applyCallDeletion(state: SyncState, callKey: string): PushOutcome {
  const entry = state.calls[callKey];
  if (!entry) return 'done';
  if (entry.gone) delete state.calls[callKey];
  // Back on disk since the deletion was sent: the whole call goes again, with meta and restore.
  else for (const name of callPieces) delete entry.pieces[name]?.server;
  return 'done';
}

function applyCall(state: SyncState, change: CallChange, sent: PushItem['sent'], result: PushResult): PushOutcome {
  const entry = state.calls[change.callKey];
  if (!entry) return 'done';
  if (result.status === 'missing_call') {
    // The server lost a call this device believed it held: send the whole call again rather than
    // trash the user's copy.
    for (const name of callPieces) delete entry.pieces[name]?.server;
    return 'resend';
  }
  if (result.status === 'deleted') {
    // Only a call this device knows the server held can have been deleted there. For any other (a
    // new call, which asked to be restored) the answer is a refusal: the call stays, and is shown
    // as waiting.
    if (!onServer(entry)) return 'unknown';
    delete state.calls[change.callKey];
    return 'remove_local';
  }
  const stale = staleNames(result);
  if (stale.size > 0) state.cursor = 0;
  for (const [name, hash] of Object.entries(sent) as [PieceName, string][]) {
    const piece = entry.pieces[name];
    if (piece && !stale.has(name)) piece.server = hash;
  }
  return 'done';
}

/** Applies one result to the state; answers what the engine must do next. */
export function applyPushResult(state: SyncState, item: PushItem, result: PushResult): PushOutcome {
  const { change, sent } = item;
  const status = result.status;
  if (status === 'over_quota') return 'storage_full';
  if (status !== 'ok' && status !== 'missing_call' && status !== 'deleted') return 'unknown';
  if (change.type === 'file') return applyFile(state, change, sent, result);
  if (change.deleted) return applyCallDeletion(state, change.callKey);
  return applyCall(state, change, sent, result);
}

/**
 * Applies the results of one sent batch, one per item in order. A reply with another number of
 * results cannot be matched to the changes: it fails with "sync_push_mismatch" and changes nothing.
 */
export function applyPushResults(
  state: SyncState,
  items: readonly PushItem[],
  results: readonly PushResult[],
): PushOutcome[] {
  if (results.length !== items.length) throw new Error('sync_push_mismatch');
  return items.map((item, i) => applyPushResult(state, item, results[i] as PushResult));
}
