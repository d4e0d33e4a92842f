// @vitest-environment node
// Two data folders of one account, each with its own engine and the main page's host, against the
// stand-in of the vendor server over HTTP: after edits on both sides and a few quiet cycles, both
// folders and the server hold the same, and every losing edit is in a trash.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryFiles } from '../foundation/memoryFiles';
import { makeServerApi } from '../foundation/serverApi';
import { nodeHttp, standinPresent, useStandin } from '../foundation/testing/standin';
import { mainSyncHost } from './mainSyncHost';
import { SyncEngine } from './syncEngine';
import { MemoryPrefs } from './testing/memoryHost';
import { callRecord } from './testing/syncFixtures';

const TOKEN = 'nrv_twodevicestwodevices';
const api = makeServerApi(nodeHttp);
const at = (time: string) => vi.setSystemTime(new Date(`2025-03-01T${time}Z`));

function device(email: string) {
  const files = new MemoryFiles();
  const host = mainSyncHost({
    files,
    api,
    auth: { token: TOKEN, me: { email }, tokenRejected: () => undefined },
    prefs: new MemoryPrefs(),
    busy: () => false,
    stores: {
      holdWrites: async () => undefined,
      releaseWrites: () => undefined,
      removeCall: (callKey) => files.trash(`calls/${callKey}`),
      reloadCalls: async () => undefined,
      reloadFolders: async () => undefined,
      reloadKnowledge: async () => undefined,
      reloadDrafts: async () => undefined,
    },
  });
  return { files, engine: new SyncEngine(host) };
}

function writeCall(files: MemoryFiles, key: string, changes: Parameters<typeof callRecord>[0] = {}): void {
  files.seed(`calls/${key}/call.json`, JSON.stringify(callRecord({ id: key, ...changes })));
}

/** What a data folder holds that the backup carries: every call's record and every synced file. */
function backedUp(files: MemoryFiles): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const path of files.paths().sort()) {
    if (/^calls\/[^/]+\/call\.json$/.test(path)) out[path] = JSON.parse(files.files.get(path) as string);
    else if (!path.startsWith('calls/') && !path.startsWith('trash/') && !path.startsWith('.')) {
      out[path] = files.files.get(path);
    }
  }
  return out;
}

describe.skipIf(!standinPresent)('two devices of one account', () => {
  const standinNow = useStandin();
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    at('09:00:00');
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('converge through the stand-in: edits, deletions and a call edited on both sides', async () => {
    const email = (await api.me(TOKEN)).email as string;
    const a = device(email);
    const b = device(email);
    writeCall(a.files, 'c1');
    writeCall(a.files, 'c2');
    a.files.seed('prompts.json', '[]');
    a.files.seed('knowledge/Sales/notes.md', '# Notes');
    writeCall(b.files, 'b1', { title: 'From the laptop' });
    b.files.seed('briefs.json', '[{"id":"x"}]');
    for (const { engine } of [a, b, a]) await engine.run();
    expect(backedUp(a.files)).toEqual(backedUp(b.files));

    at('10:00:00');
    writeCall(a.files, 'c1', { notes: 'notes from the desk' });
    await a.files.trash('calls/c2');
    a.files.seed('prompts.json', '[{"id":"p"}]');
    at('10:02:00');
    writeCall(b.files, 'c1', { notes: 'notes from the laptop', summary: { overview: 'laptop summary' } });
    await b.files.trash('briefs.json');
    b.files.seed('knowledge/Sales/notes.md', '# Notes, longer');
    // The laptop's cycle comes first, so the desk meets the later notes while its own are unsent.
    await b.engine.run();
    await a.engine.run();
    at('10:05:00');
    for (const { engine } of [a, b, a, b]) await engine.run();

    for (const { engine } of [a, b]) expect(engine.lastError).toBeUndefined();
    const folder = backedUp(a.files);
    expect(folder).toEqual(backedUp(b.files));
    expect(Object.keys(folder)).toEqual([
      'calls/b1/call.json',
      'calls/c1/call.json',
      'knowledge/Sales/notes.md',
      'prompts.json',
    ]);
    expect(folder['calls/c1/call.json']).toMatchObject({
      notes: 'notes from the laptop',
      summary: { overview: 'laptop summary' },
    });
    expect(folder['prompts.json']).toBe('[{"id":"p"}]');
    expect(folder['knowledge/Sales/notes.md']).toBe('# Notes, longer');
    // The desk's notes lost to the later ones from the laptop: its call.json is in the desk's trash.
    const deskTrash = a.files.under('trash').map((path) => a.files.files.get(path) ?? '');
    expect(deskTrash.some((text) => text.includes('notes from the desk'))).toBe(true);

    const server = (await standinNow().syncData(email)) as {
      calls: Record<string, { deleted: boolean }>;
      files: Record<string, { deleted: boolean; body?: string }>;
    };
    const liveCalls = Object.entries(server.calls)
      .filter(([, call]) => !call.deleted)
      .map(([key]) => key);
    expect(liveCalls.sort()).toEqual(['b1', 'c1']);
    expect(server.calls.c2?.deleted).toBe(true);
    expect(server.files['briefs.json']?.deleted).toBe(true);
    expect(server.files['prompts.json']?.body).toBe('[{"id":"p"}]');
  });
});
