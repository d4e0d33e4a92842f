// A SyncHost over an in-memory data folder and the reference server model, for the engine's tests
// and the benchmark. Every request goes through JSON, as it would over the wire.
import { MemoryFiles } from '../../foundation/memoryFiles';
import type { PushResult } from '../../foundation/serverApi';
import { MockSyncServer } from '../mockSyncServer';
import { takeProfileFromSettings, writeProfileIntoSettings } from '../profileBridge';
import { parsePull, type PullPage } from '../pullReader';
import type { SyncChange } from '../syncChanges';
import type { SyncHost, Touched } from '../syncHost';
import { isUntouchedPackFile } from '../syncNames';
import { profileKeys, type Profile } from '../../foundation/profile';

export class MemoryPrefs {
  prefs: Profile = Object.fromEntries(profileKeys.map((key) => [key, ''])) as Profile;
  set(key: keyof Profile, value: string): void {
    this.prefs = { ...this.prefs, [key]: value };
  }
}

export interface MemoryHost extends SyncHost {
  files: MemoryFiles;
  server: MockSyncServer;
  prefs: MemoryPrefs;
  /** The signed-in account's address, or nothing while signed out. */
  email: string | undefined;
  isBusy: boolean;
  appliedLog: Touched[];
  events: string[];
  /** Replaces a push reply (for broken servers). */
  pushReply?: (changes: SyncChange[], results: PushResult[]) => PushResult[];
  /** Replaces a pull reply. */
  pullReply?: (since: number, page: PullPage) => PullPage;
  /** Runs before each pull reaches the server (to change files between scan and pull). */
  beforePull?: () => Promise<void> | void;
}

/** `servers` gives each account its own backup; one model is made per address in lower case. */
export function memoryHost(
  options: { email?: string; files?: MemoryFiles; servers?: Map<string, MockSyncServer> } = {},
): MemoryHost {
  const servers = options.servers ?? new Map<string, MockSyncServer>();
  const serverFor = (email: string) => {
    const key = email.toLowerCase();
    let server = servers.get(key);
    if (!server) servers.set(key, (server = new MockSyncServer()));
    return server;
  };
  const wire = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
  const host: MemoryHost = {
    files: options.files ?? new MemoryFiles(),
    get server() {
      return serverFor(host.email ?? '');
    },
    prefs: new MemoryPrefs(),
    email: options.email ?? 'ann@example.com',
    isBusy: false,
    appliedLog: [],
    events: [],
    push: async (_token, changes) => {
      const results = wire(serverFor(host.email ?? '').push(wire(changes)));
      return host.pushReply ? host.pushReply(changes, results) : results;
    },
    pull: async (_token, since) => {
      await host.beforePull?.();
      const page = parsePull(wire(serverFor(host.email ?? '').pull(since))) as PullPage;
      return host.pullReply ? host.pullReply(since, page) : page;
    },
    session: () => (host.email === undefined ? undefined : { token: 'nrv_test', email: host.email }),
    busy: () => host.isBusy,
    beforeAccountMove: async () => {
      host.events.push('beforeAccountMove');
    },
    afterAccountMove: async (moved) => {
      host.events.push(`afterAccountMove ${moved}`);
    },
    removeCall: (callKey) => host.files.trash(`calls/${callKey}`),
    applied: (touched) => {
      host.appliedLog.push(touched);
    },
    beforePass: () => writeProfileIntoSettings(host.files, host.prefs),
    settingsReplaced: ({ keepLocalProfile }) => takeProfileFromSettings(host.files, host.prefs, keepLocalProfile),
    untouched: isUntouchedPackFile,
    errorCode: (error) => (error instanceof Error && error.message.startsWith('http_') ? error.message : 'local'),
    now: () => new Date(),
  };
  return host;
}
