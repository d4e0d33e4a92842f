// drafts.json pulled over a local file with edits of its own: merged draft by draft, so that neither
// device's drafts replace the other's whole. The version both last shared is kept beside the state,
// and trusted only while its hash is the one the server is known to hold.
import { DRAFTS_FILE, type JsonObject } from '../library/record';
import { parseJsonObject } from './callFile';
import { resolveConflict } from './conflict';
import { mergeDrafts } from './draftsMerge';
import { canonicalJson, textHash } from './hashing';
import type { FileChange } from './syncChanges';
import { readFileText, type SyncFiles, type Touched } from './syncHost';
import { isPending, type SyncState } from './syncState';

/** The last drafts.json the server was known to hold, beside the state file (parked with it). */
export const DRAFTS_BASE_FILE = '.sync/drafts-base.json';

export interface DraftsPullContext {
  state: SyncState;
  files: SyncFiles;
  touched: Touched;
}

/** The kept base when it is the version the server holds; else nothing (then nothing counts as removed). */
async function readBase(files: SyncFiles, serverHash: string | undefined): Promise<JsonObject | undefined> {
  if (serverHash === undefined) return undefined;
  try {
    const text = await files.readText(DRAFTS_BASE_FILE);
    return text !== undefined && textHash(text) === serverHash ? parseJsonObject(text) : undefined;
  } catch {
    return undefined;
  }
}

/** The later of two edit times, as its text; the local one when the other is absent or does not parse. */
function later(local: string, remote: string | undefined): string {
  if (remote === undefined || Number.isNaN(Date.parse(remote))) return local;
  return Date.parse(remote) > Date.parse(local) ? remote : local;
}

/**
 * Merges a pulled drafts.json into a local one that has edits the server does not hold. Answers
 * false, changing nothing, when either side is no JSON object (the whole-file rule applies then).
 */
export async function mergePulledDrafts(
  ctx: DraftsPullContext,
  change: FileChange & { body: string },
  hash: string,
): Promise<boolean> {
  const { state, files, touched } = ctx;
  const entry = state.files[DRAFTS_FILE];
  if (!entry || entry.binary || !isPending(entry.piece)) return false;
  const text = await readFileText(files, DRAFTS_FILE);
  const local = parseJsonObject(text);
  const remote = parseJsonObject(change.body);
  if (!local || !remote || text === undefined || textHash(text) !== entry.piece.local) return false;

  const base = await readBase(files, entry.piece.server);
  const localWins = resolveConflict(entry.piece, hash, change.editedAt) === 'keep';
  const { merged, localLost } = mergeDrafts(base, local, remote, localWins);
  // What stays local must reach the server: its edit time is not earlier than the pulled one's.
  const editedAt = later(entry.piece.editedAt, change.editedAt);
  if (canonicalJson(merged) === canonicalJson(local)) {
    entry.piece = { ...entry.piece, server: hash, editedAt };
    return true;
  }
  if (localLost) await files.trash(DRAFTS_FILE);
  const takesRemote = canonicalJson(merged) === canonicalJson(remote);
  const written = takesRemote ? change.body : JSON.stringify(merged);
  await files.writeText(DRAFTS_FILE, written);
  if (!touched.files.includes(DRAFTS_FILE)) touched.files.push(DRAFTS_FILE);
  const [stamp] = await files.stat([DRAFTS_FILE]);
  const writtenHash = textHash(written);
  state.files[DRAFTS_FILE] = {
    mtime: stamp?.modifiedMs ?? 0,
    piece: { local: writtenHash, server: hash, editedAt: takesRemote ? (change.editedAt ?? editedAt) : editedAt },
  };
  return true;
}
