// Backs up the data folder to the signed-in account and merges what other devices changed. One
// cycle at a time: load the account's state, scan, pull every page, push, report. Nothing a user
// wrote is lost on the way: local content a pull replaces goes to the trash first, and what the
// scan cannot see for certain (a folder that does not list) is never pushed as deleted.
import { isoSeconds } from '../foundation/ids';
import {
  callJsonPath,
  CALLS_DIR,
  DRAFTS_FILE,
  type JsonValue,
  KNOWLEDGE_DIR,
  SETTINGS_FILE,
  SYNC_STATE_FILE,
} from '../library/record';
import { ServerError } from '../foundation/serverApi';
import { canonicalJson, textHash } from './hashing';
import { DRAFTS_BASE_FILE } from './draftsPull';
import { ObservableStore } from '../foundation/store';
import { CALL_FILE_MOST } from '../library/calls';
import { accountMoves, makeMoves, sameAccount } from './accounts';
import { readLocalCall } from './callFile';
import { splitCall } from './callPieces';
import { planCallPull, planFilePull, type PullContext } from './pullPlans';
import type { PullPage } from './pullReader';
import { PushBatcher } from './pushBatcher';
import { applyPushResults } from './pushResults';
import { callChanges, deletionChanges, fileChange, type PushItem } from './syncChanges';
import { isNotText, readFileText, type SyncFiles, type SyncHost, type Touched } from './syncHost';
import { syncLimits } from './syncLimits';
import { isCallKey, isSyncedPath, syncedFiles } from './syncNames';
import {
  epochTime,
  isPending,
  markGone,
  newSyncState,
  parseSyncState,
  recordCall,
  recordFile,
  type SyncState,
} from './syncState';
import type { ListDirEntry } from '../foundation/records';

/** A quiet account rewrites its state file (for lastSyncedAt) at most this often. */
export const stateWriteInterval = 10 * 60_000;
/** The poll interval while the server names none, and the longest wait after failures. */
export const pollSecondsDefault = 30;
export const pollSecondsMax = 300;
/** The shortest poll interval a server may ask for: anything less would be a busy loop. */
export const pollSecondsMin = 5;
/**
 * The longest poll interval kept (about 24.8 days): a timer holds at most 2^31 - 1 ms, and a longer
 * wait would fire at once, turning a server's "rarely" into a busy loop.
 */
export const pollSecondsLongest = Math.floor(0x7fff_ffff / 1000);
const MAX_BACKOFF_EXPONENT = 5;

export type SkipReason = 'name' | 'unreadable' | 'too_big';
export interface SkippedItem {
  id: string;
  reason: SkipReason;
}

/**
 * The seconds to wait before the next cycle, from the poll interval and the failures in a row. The
 * back-off is bounded by 300 s, but a failure never brings the next try closer than the server asked.
 */
export function delaySeconds(pollSeconds: number | undefined, failures: number): number {
  const base = pollSeconds ?? pollSecondsDefault;
  if (failures === 0) return base;
  return Math.max(base, Math.min(pollSecondsMax, base * 2 ** Math.min(failures, MAX_BACKOFF_EXPONENT)));
}

/**
 * The server's poll interval, used as asked (also above the 300 s that bound the back-off) except
 * where the timer could not keep it; the reader already left out what is no finite number above 0.
 */
export function serverPollSeconds(asked: number): number {
  return Math.min(pollSecondsLongest, Math.max(pollSecondsMin, asked));
}

/** The state as compared between writes: everything but lastSyncedAt, whatever order its keys were set in. */
function snapshot(state: SyncState): string {
  const { lastSyncedAt: _left, ...rest } = state;
  return canonicalJson(rest as unknown as JsonValue);
}

/**
 * The state file's state, or nothing when there is none or it cannot be read. A file that is not
 * UTF-8 would fail every cycle, and the user cannot mend it from the app: it goes to the trash (set
 * aside, not lost) and the account starts with a new state, as for a file that is not JSON.
 */
async function readStateFile(files: SyncFiles): Promise<SyncState | undefined> {
  try {
    return parseSyncState(await files.readText(SYNC_STATE_FILE));
  } catch (error) {
    if (!isNotText(error)) throw error;
    await files.trash(SYNC_STATE_FILE);
    return undefined;
  }
}

/** The cleaned status of a refused push result: letters and "_" only, at most 40. */
function cleanStatus(status: string): string {
  const clean = status.replace(/[^A-Za-z_]/g, '').slice(0, 40);
  return clean === '' ? 'unknown' : clean;
}

export class SyncEngine extends ObservableStore {
  state: SyncState | undefined;
  saved = '';
  savedAt = 0;
  pollSeconds: number | undefined;
  running: Promise<void> | undefined;
  again = false;
  timer: ReturnType<typeof setTimeout> | undefined;
  scheduled = false;
  found: SkippedItem[] = [];
  /**
   * Calls this cycle leaves as they are: a folder that cannot be read (one the user may not enter), or a
   * file far larger than any call, which is never read whole into the page.
   */
  private leftAsIs = new Set<string>();
  touched: Touched = { calls: false, files: [] };
  refused: string | undefined;

  lastSyncedAt: Date | undefined;
  failingSince: Date | undefined;
  failures = 0;
  lastError: string | undefined;
  storageFull = false;
  skipped: SkippedItem[] = [];
  waitingOn: string | undefined;
  /** The account switch could not be made or undone: what stands in the way. */
  switchProblem: string | undefined;

  /** The state's cursor is one a pull answered in this run, not only one read from the state file. */
  private cursorHandedOut = false;

  /** The hash of the drafts.json last kept as the base of the next merge in this run. */
  private draftsBaseHash: string | undefined;

  /** The state was made new for this account here (no state file), so this is its first sync. */
  private firstSync = false;

  constructor(readonly host: SyncHost) {
    super();
  }

  /** Starts a cycle, or asks the running one for one more; answers the running cycle. */
  run(): Promise<void> {
    if (this.running) {
      this.again = true;
      return this.running;
    }
    this.clearTimer();
    const cycle = this.cycle().finally(() => {
      this.running = undefined;
      if (this.again) {
        this.again = false;
        void this.run();
      } else if (this.scheduled) {
        this.timer = setTimeout(() => void this.run(), this.nextDelaySeconds * 1000);
      }
    });
    this.running = cycle;
    return cycle;
  }

  /** Runs now and, after every cycle, again on the schedule. */
  start(): void {
    this.scheduled = true;
    void this.run();
  }

  /** Ends the schedule (the cycle in progress finishes). */
  stop(): void {
    this.scheduled = false;
    this.clearTimer();
  }

  get nextDelaySeconds(): number {
    return delaySeconds(this.pollSeconds, this.failures);
  }

  private clearTimer(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }

  private async cycle(): Promise<void> {
    const session = this.host.session();
    if (!session) {
      this.state = undefined;
      this.saved = '';
      this.reportNothing();
      return;
    }
    this.found = [];
    this.leftAsIs = new Set();
    this.refused = undefined;
    this.touched = { calls: false, files: [] };
    const touched = this.touched;
    try {
      if (!(await this.load(session.email))) {
        this.reportNothing();
        return;
      }
      const state = this.state as SyncState;
      if (touched.files.includes(SETTINGS_FILE)) await this.settingsReplaced();
      await this.host.beforePass();
      await this.scan(state);
      try {
        await this.pullAll(state, session.token);
      } finally {
        if (touched.files.includes(SETTINGS_FILE)) await this.settingsReplaced();
      }
      const full = await this.pushAll(state, session.token);
      state.lastSyncedAt = this.host.now().toISOString();
      this.firstSync = false;
      await this.saveState(true);
      this.reportSuccess(full);
    } catch (error) {
      await this.saveState(true).catch(() => undefined);
      this.reportFailure(this.host.errorCode(error));
    } finally {
      try {
        if (touched.calls || touched.files.length > 0) this.host.applied(touched);
      } catch {
        // A store that cannot reread keeps its own error; the cycle's outcome stands.
      }
    }
  }

  private settingsReplaced(): Promise<void> {
    return this.host.settingsReplaced({ keepLocalProfile: this.firstSync });
  }

  /**
   * Makes the state of this account ready: true when it is; false when the data folder holds
   * another account's data and cannot be switched now.
   */
  async load(email: string): Promise<boolean> {
    if (this.state && sameAccount(this.state.account, email)) return true;
    this.state = undefined;
    this.firstSync = false;
    this.cursorHandedOut = false;
    this.draftsBaseHash = undefined;
    const files = this.host.files;
    let onDisk = await readStateFile(files);
    const old = onDisk && !sameAccount(onDisk.account, email) ? onDisk.account : undefined;
    if (old !== undefined && this.host.busy()) return false;
    const moves = await accountMoves(old, email);
    await this.host.beforeAccountMove();
    let moved = false;
    try {
      moved = await makeMoves(files, moves);
      if (moved) {
        this.touched.calls = true;
        for (const path of syncedFiles) if (!this.touched.files.includes(path)) this.touched.files.push(path);
        onDisk = await readStateFile(files);
      }
      this.switchProblem = undefined;
    } catch (error) {
      this.switchProblem = error instanceof Error ? error.message : String(error);
      throw error;
    } finally {
      await this.host.afterAccountMove(moved, this.redirectFor(old, moves));
    }
    if (onDisk && !sameAccount(onDisk.account, email)) throw new Error('sync_account_folder');
    this.state = onDisk ?? newSyncState(email);
    // Nothing of the account was ever pulled here: its settings count as newer than the local file.
    // Not after a switch: what is in place then is another account's, or nothing.
    this.firstSync = !moved && (onDisk === undefined || onDisk.cursor === 0);
    this.saved = onDisk ? snapshot(onDisk) : '';
    this.savedAt = 0;
    this.lastSyncedAt = onDisk?.lastSyncedAt !== undefined ? new Date(onDisk.lastSyncedAt) : undefined;
    return true;
  }

  /**
   * Where a write held during the switch goes: a write into a call folder of the account switched
   * away from follows that call into its parking folder; anything else lands in place.
   */
  private redirectFor(
    old: string | undefined,
    moves: readonly { from: string; to: string }[],
  ): (path: string) => string | undefined {
    const parkedCalls = old === undefined ? undefined : moves.find((move) => move.from === CALLS_DIR)?.to;
    return (path) => {
      if (parkedCalls === undefined || !path.startsWith(`${CALLS_DIR}/`)) return path;
      return `${parkedCalls}/${path.slice(CALLS_DIR.length + 1)}`;
    };
  }

  private skip(id: string, reason: SkipReason): void {
    if (!this.found.some((item) => item.id === id)) this.found.push({ id, reason });
  }

  /** A folder's listing, or nothing when the folder is missing from its parent or cannot be listed. */
  private async listFolder(root: ListDirEntry[] | undefined, name: string): Promise<ListDirEntry[] | undefined> {
    if (!root?.some((entry) => entry.name === name && entry.isDir)) return undefined;
    try {
      return await this.host.files.listDir(name);
    } catch {
      return undefined;
    }
  }

  private async scan(state: SyncState): Promise<void> {
    const files = this.host.files;
    const root = await files.listDir('').catch(() => undefined);
    const calls = await this.listFolder(root, CALLS_DIR);
    const knowledge = await this.listFolder(root, KNOWLEDGE_DIR);
    // A folder that is not there as a whole is not a deletion of everything in it: the copies are
    // forgotten and pulled again from the start, so the account brings them back.
    let forgot = false;
    if (!calls) {
      for (const [key, entry] of Object.entries(state.calls)) {
        if (entry.gone) continue;
        delete state.calls[key];
        forgot = true;
      }
    }
    if (!knowledge) {
      for (const [path, entry] of Object.entries(state.files)) {
        if (entry.gone || !path.startsWith(`${KNOWLEDGE_DIR}/`)) continue;
        delete state.files[path];
        forgot = true;
      }
    }
    if (forgot) state.cursor = 0;

    const keys = (calls ?? []).filter((entry) => entry.isDir).map((entry) => entry.name);
    const paths = [...syncedFiles];
    for (const pack of knowledge ?? []) {
      if (!pack.isDir) continue;
      const packPath = `${KNOWLEDGE_DIR}/${pack.name}`;
      for (const entry of await files.listDir(packPath)) {
        if (entry.isDir || entry.name.endsWith('.norvu-tmp')) continue;
        const path = `${packPath}/${entry.name}`;
        if (isSyncedPath(path)) paths.push(path);
        else this.skip(path, 'name');
      }
    }
    const seenCalls = await this.lookAtCalls(state, keys);
    const seenPaths = await this.lookAtFiles(state, paths);
    markGone(state, seenCalls, seenPaths, this.host.now());
  }

  private async lookAtCalls(state: SyncState, keys: string[]): Promise<Set<string>> {
    const seen = new Set<string>();
    const valid = keys.filter((key) => {
      if (isCallKey(key)) return true;
      this.skip(key, 'name');
      return false;
    });
    const answers = valid.length === 0 ? [] : await this.host.files.stat(valid.map(callJsonPath));
    for (const [i, key] of valid.entries()) {
      const answer = answers[i];
      if (!answer) {
        // A call.json that cannot be looked at answers no stamp, as a missing one does. Only a file the
        // store then reports as not there is gone; any other call is left as it is this cycle (never
        // taken for deleted, nothing pulled into it or pushed from it) and named among what cannot be
        // backed up: a passing error of a network folder is no deletion.
        if (!(await this.knownMissing(callJsonPath(key)))) {
          seen.add(key);
          this.leftAsIs.add(key);
          this.skip(key, 'unreadable');
        }
        continue;
      }
      seen.add(key);
      if (answer.size > CALL_FILE_MOST) {
        this.leftAsIs.add(key);
        this.skip(key, 'too_big');
        continue;
      }
      const entry = state.calls[key];
      if (!entry || entry.gone || entry.mtime !== answer.modifiedMs) {
        const { record } = await readLocalCall(this.host.files, key);
        recordCall(state, key, answer.modifiedMs, splitCall(record ?? {}));
      }
      if (state.calls[key]?.unreadable) this.skip(key, 'unreadable');
    }
    return seen;
  }

  /** Whether the store reports the file as not there; a file it reads, or fails to read, is there. */
  private async knownMissing(path: string): Promise<boolean> {
    try {
      return (await this.host.files.readText(path)) === undefined;
    } catch {
      return false;
    }
  }

  private async lookAtFiles(state: SyncState, paths: string[]): Promise<Set<string>> {
    const seen = new Set<string>();
    const answers = paths.length === 0 ? [] : await this.host.files.stat(paths);
    for (const [i, path] of paths.entries()) {
      const answer = answers[i];
      if (!answer) {
        // As for calls: without a stamp, only a file known to be missing is gone; the other keeps its
        // entry as it was this cycle.
        if (!(await this.knownMissing(path))) {
          seen.add(path);
          this.skip(path, 'unreadable');
        }
        continue;
      }
      seen.add(path);
      if (answer.size > syncLimits.itemBytes) {
        this.skip(path, 'too_big');
        continue;
      }
      const entry = state.files[path];
      if (entry && !entry.gone && entry.mtime === answer.modifiedMs) continue;
      const text = await readFileText(this.host.files, path);
      // An untouched template, and on an account's first sync here the local settings, count as
      // older than any version the account holds.
      const older =
        text !== undefined && (this.host.untouched(path, text) || (this.firstSync && path === SETTINGS_FILE));
      recordFile(state, path, answer.modifiedMs, text, older ? epochTime : isoSeconds(new Date(answer.modifiedMs)));
    }
    return seen;
  }

  private async pullAll(state: SyncState, token: string): Promise<void> {
    const ctx: PullContext = {
      state,
      files: this.host.files,
      touched: this.touched,
      removeCall: (key) => this.host.removeCall(key),
      keepDraftsBase: (text) => this.keepDraftsBase(text),
    };
    for (;;) {
      const page = await this.pullPage(state, token);
      const keys = new Set<string>();
      const paths = new Set<string>();
      for (const change of page.changes) {
        if (change.type === 'call' && isCallKey(change.callKey)) keys.add(change.callKey);
        if (change.type === 'file' && isSyncedPath(change.path)) paths.add(change.path);
      }
      // Local edits made since the scan are recorded before anything is merged over them.
      const seenCalls = await this.lookAtCalls(state, [...keys]);
      const seenPaths = await this.lookAtFiles(state, [...paths]);
      const allCalls = new Set(Object.keys(state.calls).filter((key) => !keys.has(key) || seenCalls.has(key)));
      const allPaths = new Set(Object.keys(state.files).filter((path) => !paths.has(path) || seenPaths.has(path)));
      markGone(state, allCalls, allPaths, this.host.now());
      for (const change of page.changes) {
        if (change.type === 'file') await planFilePull(ctx, change);
        else if (!this.leftAsIs.has(change.callKey)) await planCallPull(ctx, change);
      }
      if (page.pollSeconds !== undefined) this.pollSeconds = serverPollSeconds(page.pollSeconds);
      const advanced = page.cursor > state.cursor;
      if (page.cursor >= state.cursor) this.cursorHandedOut = true;
      state.cursor = Math.max(state.cursor, page.cursor);
      await this.saveState();
      if (!page.more) return;
      if (!advanced) throw new Error('sync_pull_stuck');
    }
  }

  /**
   * One page from the cursor. A saved cursor the server says it cannot read (saved by an older
   * version, or from a broken answer) would be refused at every cycle for good: the pull starts over
   * from 0 instead, which the merge rules make safe. Only for a cursor read from the state file: one
   * the server handed out in this run and then refuses would send every cycle round a whole pull
   * from 0, so that refusal fails the cycle and the schedule backs off.
   */
  private async pullPage(state: SyncState, token: string): Promise<PullPage> {
    try {
      return await this.host.pull(token, state.cursor);
    } catch (error) {
      const refusedCursor = error instanceof ServerError && error.status === 400 && error.code === 'invalid_since';
      if (!refusedCursor || state.cursor === 0 || this.cursorHandedOut) throw error;
      state.cursor = 0;
      return this.host.pull(token, state.cursor);
    }
  }

  /** Pushes every local change; answers whether the server reported the storage full. */
  private async pushAll(state: SyncState, token: string): Promise<boolean> {
    let full = false;
    const batcher = new PushBatcher();
    const send = async (batch: PushItem[] | undefined) => {
      if (!batch) return;
      const results = await this.host.push(
        token,
        batch.map((item) => item.change),
      );
      const outcomes = applyPushResults(state, batch, results);
      for (const [i, outcome] of outcomes.entries()) {
        const { change, sent } = batch[i] as PushItem;
        if (change.type === 'file' && change.path === DRAFTS_FILE && change.body !== undefined) {
          if (sent.file !== undefined && state.files[DRAFTS_FILE]?.piece.server === sent.file)
            await this.keepDraftsBase(change.body);
        }
        if (outcome === 'storage_full') full = true;
        else if (outcome === 'unknown') this.refused = cleanStatus(results[i]?.status ?? '');
        else if (outcome === 'remove_local' && change.type === 'call') {
          await this.host.removeCall(change.callKey);
          this.touched.calls = true;
        }
      }
      await this.saveState();
    };
    for (const item of deletionChanges(state)) await send(batcher.add(item));
    for (const [key, entry] of Object.entries(state.calls)) {
      if (entry.gone || this.leftAsIs.has(key) || !Object.values(entry.pieces).some(isPending)) continue;
      const { record } = await readLocalCall(this.host.files, key);
      const split = record && splitCall(record);
      if (!split) continue;
      const { out, tooBig } = callChanges(key, entry, split);
      if (tooBig.length > 0) this.skip(key, 'too_big');
      for (const item of out) await send(batcher.add(item));
    }
    for (const [path, entry] of Object.entries(state.files)) {
      if (entry.gone || entry.binary || !isPending(entry.piece)) continue;
      const text = await readFileText(this.host.files, path);
      if (text === undefined) continue;
      const item = fileChange(path, entry, text);
      if (item === 'too_big') this.skip(path, 'too_big');
      else if (item) await send(batcher.add(item));
    }
    await send(batcher.take());
    return full;
  }

  /** Keeps the drafts.json the server holds as the base of the next merge, unless it is kept already. */
  private async keepDraftsBase(text: string): Promise<void> {
    const hash = textHash(text);
    if (hash === this.draftsBaseHash) return;
    await this.host.files.writeText(DRAFTS_BASE_FILE, text);
    this.draftsBaseHash = hash;
  }

  /**
   * Writes the state when it changed; at the end of a cycle (`refresh`) also when the last write is
   * 10 minutes old, so that the file's lastSyncedAt moves on.
   */
  private async saveState(refresh = false): Promise<void> {
    const state = this.state;
    if (!state) return;
    const now = this.host.now().getTime();
    const current = snapshot(state);
    if (current === this.saved && (!refresh || now - this.savedAt < stateWriteInterval)) return;
    await this.host.files.writeText(SYNC_STATE_FILE, JSON.stringify(state));
    this.saved = current;
    this.savedAt = now;
  }

  private reportSuccess(storageFull: boolean): void {
    this.lastSyncedAt = this.host.now();
    this.failingSince = undefined;
    this.lastError = undefined;
    this.failures = 0;
    this.storageFull = storageFull;
    this.skipped = this.found;
    this.waitingOn = this.refused;
    this.changed();
  }

  private reportFailure(code: string): void {
    this.failures += 1;
    this.failingSince ??= this.host.now();
    this.lastError = code;
    this.changed();
  }

  private reportNothing(): void {
    this.lastSyncedAt = undefined;
    this.failingSince = undefined;
    this.lastError = undefined;
    this.waitingOn = undefined;
    this.failures = 0;
    this.storageFull = false;
    this.skipped = [];
    this.changed();
  }
}
