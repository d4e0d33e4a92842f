// How one pulled change lands in the data folder and the state. Local content that the server
// does not hold is never overwritten in place: it goes to the trash first, byte for byte, so the
// loser of a conflict can always be found again.
import {
  callJsonPath,
  callTranscriptPath,
  DRAFTS_FILE,
  type JsonObject,
  type JsonValue,
  KNOWLEDGE_DIR,
  type WritableJson,
  writeCallJson,
} from '../library/record';
import { callMarkdown, parseCallFile } from '../library/calls';
import { joinCall, partNames, type CallMeta, type PieceName, type PulledPieces, splitCall } from './callPieces';
import { readLocalCall } from './callFile';
import { resolveConflict } from './conflict';
import { mergePulledDrafts } from './draftsPull';
import { pieceHash, textHash } from './hashing';
import type { CallChange, FileChange } from './syncChanges';
import type { SyncFiles, Touched } from './syncHost';
import { isCallKey, isSyncedPath } from './syncNames';
import { epochTime, isPending, onServer, recordCall, type PieceState, type SyncState } from './syncState';

export interface PullContext {
  state: SyncState;
  files: SyncFiles;
  touched: Touched;
  removeCall(callKey: string): Promise<void>;
  /** Keeps the drafts.json the server now holds, to merge the next pulled one against. */
  keepDraftsBase(text: string): Promise<void>;
}

function touchFile(touched: Touched, path: string): void {
  if (!touched.files.includes(path)) touched.files.push(path);
}

/** A local edit made later than the remote one, and not yet sent, survives a remote deletion. */
function laterLocalEdit(piece: PieceState | undefined, remoteEditedAt: string | undefined): boolean {
  return piece !== undefined && resolveConflict(piece, '', remoteEditedAt) === 'keep';
}

/** An unchanged default template of a pack: losing it loses nothing. */
function isTemplateCopy(path: string, piece: PieceState): boolean {
  return path.startsWith(`${KNOWLEDGE_DIR}/`) && piece.editedAt === epochTime;
}

export async function planFilePull(ctx: PullContext, change: FileChange): Promise<void> {
  const { state, files, touched } = ctx;
  const { path } = change;
  if (!isSyncedPath(path)) return;
  const entry = state.files[path];
  if (entry?.gone) return;
  if (change.deleted) {
    if (!entry) return;
    if (laterLocalEdit(entry.piece, change.editedAt)) {
      delete entry.piece.server;
      return;
    }
    await files.trash(path);
    delete state.files[path];
    touchFile(touched, path);
    return;
  }
  if (change.body === undefined) return;
  const hash = textHash(change.body);
  if (path === DRAFTS_FILE) {
    const body = change.body;
    const merged = await mergePulledDrafts(ctx, { ...change, body }, hash);
    if (!merged) await takeOrKeep(ctx, change, body, hash);
    if (state.files[path]?.piece.server === hash) await ctx.keepDraftsBase(body);
    return;
  }
  await takeOrKeep(ctx, change, change.body, hash);
}

/** The whole-file rule: the later edit wins, and a losing local copy goes to the trash first. */
async function takeOrKeep(ctx: PullContext, change: FileChange, body: string, hash: string): Promise<void> {
  const { state, files, touched } = ctx;
  const { path } = change;
  const entry = state.files[path];
  const verdict = resolveConflict(entry?.piece, hash, change.editedAt);
  if (verdict !== 'take') {
    if (entry) entry.piece.server = hash;
    return;
  }
  // What is on disk now and is not what the server holds goes to the trash before it is replaced:
  // a losing local edit, a file that is not text, or one too big to have been read.
  const [onDisk] = await files.stat([path]);
  const unsaved =
    !entry ||
    entry.binary === true ||
    onDisk?.modifiedMs !== entry.mtime ||
    (isPending(entry.piece) && !isTemplateCopy(path, entry.piece));
  if (onDisk && unsaved) await files.trash(path);
  await files.writeText(path, body);
  touchFile(touched, path);
  const [written] = await files.stat([path]);
  const editedAt = change.editedAt ?? epochTime;
  state.files[path] = { mtime: written?.modifiedMs ?? 0, piece: { local: hash, server: hash, editedAt } };
}

/** The meta piece's value as the local split holds it: the pulled meta without its edit time. */
function metaValue(meta: NonNullable<CallChange['meta']>): CallMeta {
  return { title: meta.title, startedAt: meta.startedAt, endedAt: meta.endedAt, app: meta.app, details: meta.details };
}

interface Decided {
  name: PieceName;
  hash: string;
  editedAt: string | undefined;
  taken: boolean;
}

export async function planCallPull(ctx: PullContext, change: CallChange): Promise<void> {
  const { state, files, touched } = ctx;
  const { callKey } = change;
  if (!isCallKey(callKey)) return;
  const entry = state.calls[callKey];
  if (entry?.gone) return;
  if (change.deleted) {
    if (!entry || !onServer(entry)) return;
    await ctx.removeCall(callKey);
    delete state.calls[callKey];
    touched.calls = true;
    return;
  }
  const local = await readLocalCall(files, callKey);
  if (!local.record && !change.meta) return;

  const decided: Decided[] = [];
  const pulled: PulledPieces = { parts: {} };
  const decide = (name: PieceName, value: JsonValue, editedAt: string | undefined) => {
    const hash = pieceHash(value);
    const taken = !local.record || resolveConflict(entry?.pieces[name], hash, editedAt) === 'take';
    decided.push({ name, hash, editedAt, taken });
    return taken;
  };
  if (change.meta && decide('meta', metaValue(change.meta) as unknown as JsonValue, change.meta.editedAt))
    pulled.meta = metaValue(change.meta);
  for (const name of partNames) {
    const part = change.parts?.[name];
    if (part && decide(name, part.body, part.editedAt)) pulled.parts[name] = part.body;
  }
  const taken = decided.filter((piece) => piece.taken);

  if (taken.length > 0) {
    const losing =
      !local.record ||
      !entry ||
      entry.unreadable === true ||
      taken.some((piece) => isPending(entry.pieces[piece.name]));
    if (local.exists && losing) await files.trash(callJsonPath(callKey));
    const record = joinCall(callKey, local.record, pulled);
    await writeCallFiles(files, callKey, record);
    touched.calls = true;
    const [written] = await files.stat([callJsonPath(callKey)]);
    // Record what is now on disk, so that the kept local pieces stay as they were and the next
    // scan reads nothing again.
    recordCall(state, callKey, written?.modifiedMs ?? 0, splitCall(record));
  }
  const after = state.calls[callKey];
  if (!after) return;
  for (const piece of decided) {
    if (piece.taken) {
      after.pieces[piece.name] = { local: piece.hash, server: piece.hash, editedAt: piece.editedAt ?? epochTime };
    } else {
      const known = after.pieces[piece.name];
      if (known) known.server = piece.hash;
    }
  }
}

/** call.json, and before it transcript.md when the record reads as a call. */
async function writeCallFiles(files: SyncFiles, callKey: string, record: JsonObject): Promise<void> {
  const text = writeCallJson(record as WritableJson);
  let markdown: string | undefined;
  try {
    markdown = callMarkdown(parseCallFile(text));
  } catch {
    markdown = undefined;
  }
  if (markdown !== undefined) await files.writeText(callTranscriptPath(callKey), markdown);
  await files.writeText(callJsonPath(callKey), text);
}
