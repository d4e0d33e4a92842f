// The main window's SyncHost: the data folder through the adapter, the server client, the sign-in,
// and the stores that must pause for an account switch or reread what a cycle changed.
import { type PushResult, ServerError } from '../foundation/serverApi';
import { DRAFTS_FILE, FOLDERS_FILE, SETTINGS_FILE } from '../library/record';
import { takeProfileFromSettings, writeProfileIntoSettings, type ProfilePrefs } from './profileBridge';
import { parsePull, type PullPage } from './pullReader';
import type { SyncChange } from './syncChanges';
import type { SyncFiles, SyncHost, Touched } from './syncHost';
import { isUntouchedPackFile } from './syncNames';

/** The page's stores that write parked items: held for a switch, reloaded after what changed. */
export interface SyncedStores {
  /** Waits for pending writes, then holds every later write until release. */
  holdWrites(): Promise<void>;
  /** Lets held writes go, each to the path `redirect` answers. */
  releaseWrites(redirect: (path: string) => string | undefined): void;
  /** The interview stores stop taking edits and wait for their saves (absent until they exist). */
  suspendInterview?(): Promise<void>;
  /** After a switch: reset what belonged to the old account (when moved), reload the interview stores. */
  resumeInterview?(moved: boolean): Promise<void>;
  removeCall(callKey: string): Promise<void>;
  reloadCalls(): Promise<void>;
  reloadFolders(): Promise<void>;
  reloadKnowledge(): Promise<void>;
  reloadDrafts(): Promise<void>;
}

export interface MainSyncDeps {
  files: SyncFiles;
  api: {
    syncPush(token: string, changes: unknown[]): Promise<PushResult[]>;
    syncPull<R>(token: string, since: number, parse: (reply: unknown) => R | undefined): Promise<R>;
  };
  auth: {
    readonly token: string | undefined;
    readonly me?: { email?: string | null } | undefined;
    tokenRejected(): void;
  };
  prefs: ProfilePrefs;
  /** A recording, an unsaved call, pending call edits, or folders saving or failed. */
  busy(): boolean;
  stores: SyncedStores;
  now?: () => Date;
}

/** What counts as busy for an account switch, from the live call, the library and the folders. */
export function switchBusy(parts: {
  live: { isStarting: boolean; isListening: boolean; isSavingCall: boolean; hasUnsavedCall: boolean };
  library: { hasPendingEdits: boolean };
  folders: { busy: boolean };
}): boolean {
  const { live, library, folders } = parts;
  return (
    live.isStarting ||
    live.isListening ||
    live.isSavingCall ||
    live.hasUnsavedCall ||
    library.hasPendingEdits ||
    folders.busy
  );
}

/**
 * "network" when the server was not reached, "bad_response" for an answer that cannot be read (it
 * came with a success status, but is no sign of success), "http_<status>" for the server's errors,
 * else "local".
 */
export function syncErrorCode(error: unknown, tokenRejected: () => void): string {
  if (!(error instanceof ServerError)) return 'local';
  if (error.status === 401) tokenRejected();
  if (error.code === 'bad_response' && error.status >= 200 && error.status < 300) return 'bad_response';
  return error.status === 0 ? 'network' : `http_${error.status}`;
}

/** Rereads what a cycle changed; a failed reload leaves its store's own error to show. */
function reloadTouched(stores: SyncedStores, touched: Touched): void {
  const ignore = () => undefined;
  if (touched.calls) stores.reloadCalls().catch(ignore);
  if (touched.files.includes(FOLDERS_FILE)) stores.reloadFolders().catch(ignore);
  if (touched.files.some((path) => path !== DRAFTS_FILE && path !== SETTINGS_FILE))
    stores.reloadKnowledge().catch(ignore);
  if (touched.files.includes(DRAFTS_FILE)) stores.reloadDrafts().catch(ignore);
}

export function mainSyncHost(deps: MainSyncDeps): SyncHost {
  const { files, api, auth, prefs, stores } = deps;
  return {
    files,
    push: (token, changes: SyncChange[]) => api.syncPush(token, changes),
    pull: (token, since) => api.syncPull<PullPage>(token, since, parsePull),
    session: () => {
      const email = auth.me?.email;
      return auth.token && email ? { token: auth.token, email } : undefined;
    },
    busy: deps.busy,
    // The interview stores finish their saves first: a save of theirs asked for after the hold
    // closed would wait for the switch, which would wait for it.
    beforeAccountMove: async () => {
      await stores.suspendInterview?.();
      await stores.holdWrites();
    },
    afterAccountMove: async (moved, redirect) => {
      stores.releaseWrites(redirect);
      await stores.resumeInterview?.(moved);
    },
    removeCall: (callKey) => stores.removeCall(callKey),
    applied: (touched) => reloadTouched(stores, touched),
    beforePass: () => writeProfileIntoSettings(files, prefs),
    settingsReplaced: ({ keepLocalProfile }) => takeProfileFromSettings(files, prefs, keepLocalProfile),
    untouched: isUntouchedPackFile,
    errorCode: (error) => syncErrorCode(error, () => auth.tokenRejected()),
    now: deps.now ?? (() => new Date()),
  };
}
