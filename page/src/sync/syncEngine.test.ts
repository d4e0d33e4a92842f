// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryFiles } from '../foundation/memoryFiles';
import { WriteHold } from '../foundation/writeHold';
import type { JsonObject } from '../library/record';
import { accountHash } from './accounts';
import type { MockSyncServer } from './mockSyncServer';
import { ServerError } from '../foundation/serverApi';
import { parsePull, type PullPage } from './pullReader';
import { CALL_FILE_MOST } from '../library/calls';
import { SyncEngine } from './syncEngine';
import { newSyncState } from './syncState';
import { memoryHost, type MemoryHost } from './testing/memoryHost';
import { callRecord } from './testing/syncFixtures';

const at = (time: string) => vi.setSystemTime(new Date(`2025-03-01T${time}Z`));

function writeCall(files: MemoryFiles, key: string, changes: Parameters<typeof callRecord>[0] = {}): void {
  files.seed(`calls/${key}/call.json`, JSON.stringify(callRecord({ id: key, ...changes })));
}

function readCall(files: MemoryFiles, key: string): JsonObject | undefined {
  const text = files.files.get(`calls/${key}/call.json`);
  return text === undefined ? undefined : (JSON.parse(text) as JsonObject);
}

/** Texts of everything in the trash. */
function trashTexts(files: MemoryFiles): string[] {
  return files.under('trash').map((path) => files.files.get(path) as string);
}

/** Two devices of one account against one server. */
function twoDevices() {
  const servers = new Map<string, MockSyncServer>();
  const a = memoryHost({ servers });
  const b = memoryHost({ servers });
  return { a, b, engineA: new SyncEngine(a), engineB: new SyncEngine(b) };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
  at('09:00:00');
});
afterEach(() => {
  vi.useRealTimers();
});

describe('a cycle', () => {
  it('backs up calls and files, and another device pulls them whole', async () => {
    const { a, b, engineA, engineB } = twoDevices();
    writeCall(a.files, 'c1');
    a.files.seed('prompts.json', '[{"id":"p1"}]');
    a.files.seed('knowledge/Sales/notes.md', '# Notes');
    await engineA.run();
    expect(engineA.lastError).toBeUndefined();
    expect(a.server.calls.get('c1')?.parts.notes?.body).toBe('Follow up Friday');
    expect(JSON.parse(a.files.files.get('.sync/state.json') as string).account).toBe('ann@example.com');

    await engineB.run();
    expect(readCall(b.files, 'c1')).toEqual(callRecord({ id: 'c1' }));
    expect(b.files.files.get('calls/c1/transcript.md')).toContain('Hello');
    expect(b.files.files.get('prompts.json')).toBe('[{"id":"p1"}]');
    expect(b.files.files.get('knowledge/Sales/notes.md')).toBe('# Notes');
    expect(b.appliedLog.at(-1)).toEqual({ calls: true, files: expect.arrayContaining(['prompts.json']) });

    // Quiet cycles on both sides push nothing more.
    const rev = a.server.rev;
    await engineA.run();
    await engineB.run();
    expect(a.server.rev).toBe(rev);
  });

  describe('the conflict rule', () => {
    it.each([
      ['local 10:05, remote 10:03: the local edit stays and is pushed', '10:05:00', '10:03:00', 'local'],
      ['local 10:03, remote 10:05: the remote edit is taken', '10:03:00', '10:05:00', 'remote'],
      ['equal times: the remote edit is taken', '10:04:00', '10:04:00', 'remote'],
    ])('%s', async (_name, localTime, remoteTime, winner) => {
      const { a, b, engineA, engineB } = twoDevices();
      writeCall(a.files, 'c1');
      a.files.seed('prompts.json', 'first');
      await engineA.run();
      await engineB.run();
      const edit = async (host: MemoryHost, engine: SyncEngine | undefined, word: string) => {
        writeCall(host.files, 'c1', { notes: `${word} notes` });
        host.files.seed('prompts.json', `${word} prompts`);
        if (engine) await engine.run();
      };
      // The earlier edit is made first, whichever side it is on.
      const steps: [string, () => Promise<void>][] = [
        [localTime, () => edit(a, undefined, 'local')],
        [remoteTime, () => edit(b, engineB, 'remote')],
      ];
      if (remoteTime < localTime) steps.reverse();
      for (const [time, step] of steps) {
        at(time);
        await step();
      }
      at('10:10:00');
      await engineA.run();
      expect(readCall(a.files, 'c1')?.notes).toBe(`${winner} notes`);
      expect(a.files.files.get('prompts.json')).toBe(`${winner} prompts`);
      expect(a.server.calls.get('c1')?.parts.notes?.body).toBe(`${winner} notes`);
      expect(a.server.files.get('prompts.json')?.body).toBe(`${winner} prompts`);
      const trash = trashTexts(a.files);
      if (winner === 'remote') {
        // The losing local edits are kept, byte for byte.
        expect(trash).toContain('local prompts');
        expect(trash.some((text) => text.includes('local notes'))).toBe(true);
      } else {
        expect(trash).toEqual([]);
      }
      expect(Object.values(engineA.state?.calls.c1?.pieces ?? {}).every((p) => p?.local === p?.server)).toBe(true);
    });

    it('equal content on both sides writes nothing and is no longer pending', async () => {
      const { a, b, engineA, engineB } = twoDevices();
      writeCall(a.files, 'c1');
      await engineA.run();
      await engineB.run();
      at('10:00:00');
      writeCall(b.files, 'c1', { notes: 'same' });
      await engineB.run();
      writeCall(a.files, 'c1', { notes: 'same' });
      const writes = a.files.log.length;
      await engineA.run();
      expect(a.files.log.slice(writes).filter((line) => line.startsWith('write calls'))).toEqual([]);
      const notes = engineA.state?.calls.c1?.pieces.notes;
      expect(notes?.local).toBe(notes?.server);
    });

    it('a binary or unreadable local copy goes to the trash before the pulled one replaces it', async () => {
      const { a, b, engineA, engineB } = twoDevices();
      writeCall(a.files, 'c1');
      a.files.seed('prompts.json', 'first');
      await engineA.run();
      await engineB.run();
      b.files.seed('calls/c1/call.json', 'not json {');
      at('10:00:00');
      writeCall(a.files, 'c1', { notes: 'newer' });
      await engineA.run();
      await engineB.run();
      expect(readCall(b.files, 'c1')?.notes).toBe('newer');
      expect(trashTexts(b.files)).toContain('not json {');
    });
  });

  it('applies pulled deletions and creations, and keeps a later unsent local edit of a deleted file', async () => {
    const { a, b, engineA, engineB } = twoDevices();
    writeCall(a.files, 'c1');
    writeCall(a.files, 'c2');
    a.files.seed('prompts.json', 'p');
    a.files.seed('briefs.json', 'b');
    await engineA.run();
    await engineB.run();
    at('10:00:00');
    await b.files.trash('calls/c1');
    await b.files.trash('prompts.json');
    await b.files.trash('briefs.json');
    writeCall(b.files, 'c3');
    await engineB.run();
    at('10:05:00');
    a.files.seed('briefs.json', 'edited after the deletion');
    await engineA.run();
    expect(readCall(a.files, 'c1')).toBeUndefined();
    expect(readCall(a.files, 'c2')).toBeDefined();
    expect(readCall(a.files, 'c3')).toEqual(callRecord({ id: 'c3' }));
    expect(a.files.files.has('prompts.json')).toBe(false);
    expect(trashTexts(a.files)).toContain('p');
    expect(a.files.files.get('briefs.json')).toBe('edited after the deletion');
    expect(a.server.files.get('briefs.json')).toMatchObject({ deleted: false, body: 'edited after the deletion' });
  });

  it('marks calls that vanish between the scan and the pull gone, and pushes their deletion', async () => {
    const { a, b, engineA, engineB } = twoDevices();
    writeCall(a.files, 'c1');
    await engineA.run();
    await engineB.run();
    writeCall(b.files, 'c1', { notes: 'edited on b' });
    await engineB.run();
    a.beforePull = async () => {
      a.beforePull = undefined;
      await a.files.trash('calls/c1');
    };
    await engineA.run();
    expect(readCall(a.files, 'c1')).toBeUndefined();
    expect(a.server.calls.get('c1')?.deleted).toBe(true);
  });

  it.each([
    ['a refused push (over_quota)', 'over_quota'],
    ['a push refused for another reason', 'quota exceeded!! (42)'],
  ])('%s records nothing as sent and goes again in the next cycle', async (_name, status) => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    writeCall(host.files, 'c1');
    host.server.refuseWith = status;
    await engine.run();
    expect(engine.lastError).toBeUndefined();
    expect(engine.storageFull).toBe(status === 'over_quota');
    expect(engine.waitingOn).toBe(status === 'over_quota' ? undefined : 'quotaexceeded');
    // Meta of a new call is refused before anything is stored.
    expect(host.server.calls.has('c1')).toBe(false);
    expect(engine.state?.calls.c1?.pieces.notes?.server).toBeUndefined();
    host.server.refuseWith = undefined;
    await engine.run();
    expect(engine.storageFull).toBe(false);
    expect(host.server.calls.get('c1')?.parts.notes?.body).toBe('Follow up Friday');
  });

  it('fails with code local on a push reply of the wrong length and on a pull that does not advance', async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    writeCall(host.files, 'c1');
    host.pushReply = (_changes, results) => results.slice(1);
    await engine.run();
    expect([engine.failures, engine.lastError]).toEqual([1, 'local']);
    host.pushReply = undefined;

    const pulled: number[] = [];
    host.pullReply = (since, page) => {
      pulled.push(since);
      return { ...page, cursor: since, more: true };
    };
    await engine.run();
    expect([engine.failures, engine.lastError, pulled]).toEqual([2, 'local', [0]]);
  });

  it('writes an unchanged state at most every 10 minutes', async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    writeCall(host.files, 'c1');
    await engine.run();
    // The next cycle pulls back what the first pushed, which moves the cursor.
    at('09:00:30');
    await engine.run();
    const stateWrites = () => host.files.log.filter((line) => line === 'write .sync/state.json').length;
    const first = stateWrites();
    at('09:05:00');
    await engine.run();
    at('09:09:59');
    await engine.run();
    expect(stateWrites()).toBe(first);
    at('09:10:31');
    await engine.run();
    expect(stateWrites()).toBe(first + 1);
    expect(JSON.parse(host.files.files.get('.sync/state.json') as string).lastSyncedAt).toBe(
      '2025-03-01T09:10:31.000Z',
    );
  });

  it('runs one more cycle for any number of requests during one', async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    let open!: () => void;
    const gate = new Promise<void>((resolve) => (open = resolve));
    let pulls = 0;
    host.beforePull = async () => {
      pulls += 1;
      if (pulls === 1) await gate;
    };
    const first = engine.run();
    expect(engine.run()).toBe(first);
    void engine.run();
    open();
    await first;
    await vi.waitFor(() => expect(engine.running).toBeUndefined());
    expect(pulls).toBe(2);
  });
});

describe('drafts.json from two devices', () => {
  const drafts = (host: MemoryHost) => JSON.parse(host.files.files.get('drafts.json') ?? '{}') as unknown;

  it.each([
    [
      'a draft edited here and a draft added there: both kept',
      { e1: 'Agenda', e2: 'Their old' },
      { e1: 'Agenda v2', e2: 'Their old' },
      { e1: 'Agenda', e2: 'Their old', e3: 'Their new' },
      { e1: 'Agenda v2', e2: 'Their old', e3: 'Their new' },
    ],
    [
      'a draft removed there and edited here since: kept',
      { e1: 'Agenda', e2: 'Theirs' },
      { e1: 'Agenda v2', e2: 'Theirs' },
      { e2: 'Theirs' },
      { e1: 'Agenda v2', e2: 'Theirs' },
    ],
    [
      'a draft removed there and unchanged here: removed, while an edit here stays',
      { e1: 'Agenda', e2: 'Theirs' },
      { e1: 'Agenda', e2: 'Theirs', e4: 'Mine' },
      { e2: 'Theirs' },
      { e2: 'Theirs', e4: 'Mine' },
    ],
  ])('%s', async (_name, shared, here, there, merged) => {
    const { a, b, engineA, engineB } = twoDevices();
    a.files.seed('drafts.json', JSON.stringify(shared));
    await engineA.run();
    await engineB.run();
    // The edit here is the earlier one: the whole-file rule would let the other device's file win.
    at('09:05:00');
    a.files.seed('drafts.json', JSON.stringify(here));
    at('09:06:00');
    b.files.seed('drafts.json', JSON.stringify(there));
    await engineB.run();
    at('09:07:00');
    await engineA.run();
    expect([engineA.lastError, drafts(a)]).toEqual([undefined, merged]);
    expect(JSON.parse(a.server.files.get('drafts.json')?.body ?? '')).toEqual(merged);
    expect(trashTexts(a.files)).toEqual([]);
    await engineB.run();
    expect(drafts(b)).toEqual(merged);
  });

  it('a kept base that is damaged or stale counts as none: nothing is removed, nothing lost', async () => {
    const { a, b, engineA, engineB } = twoDevices();
    a.files.seed('drafts.json', '{"e1":"Agenda","e2":"Theirs"}');
    await engineA.run();
    await engineB.run();
    a.files.seed('.sync/drafts-base.json', '{"e1":"Agenda","e2":"Theirs","e9":"stale"}');
    at('09:05:00');
    a.files.seed('drafts.json', '{"e1":"Agenda v2","e2":"Theirs"}');
    at('09:06:00');
    b.files.seed('drafts.json', '{"e3":"New"}');
    await engineB.run();
    await engineA.run();
    expect(drafts(a)).toEqual({ e1: 'Agenda v2', e2: 'Theirs', e3: 'New' });
  });
});

describe('mends', () => {
  it('a calls or knowledge folder missing as a whole pushes no deletion and brings the account back', async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    writeCall(host.files, 'c1');
    writeCall(host.files, 'c2');
    host.files.seed('knowledge/Sales/notes.md', 'notes');
    await engine.run();
    for (const path of host.files.paths()) {
      if (path.startsWith('calls/') || path.startsWith('knowledge/')) host.files.files.delete(path);
    }
    await engine.run();
    expect(engine.lastError).toBeUndefined();
    expect([...host.server.calls.values()].some((call) => call.deleted)).toBe(false);
    expect(host.server.files.get('knowledge/Sales/notes.md')?.deleted).toBe(false);
    expect(readCall(host.files, 'c1')).toEqual(callRecord({ id: 'c1' }));
    expect(host.files.files.get('knowledge/Sales/notes.md')).toBe('notes');

    // A call folder missing from a listing of "calls" that worked is a deletion.
    await host.files.trash('calls/c2');
    await engine.run();
    expect(host.server.calls.get('c2')?.deleted).toBe(true);
  });

  it("an account's first sync here takes the account's settings; a local profile value survives only where they have none", async () => {
    const servers = new Map<string, MockSyncServer>();
    const first = memoryHost({ servers });
    first.prefs.set('profileName', 'Ann');
    await new SyncEngine(first).run();

    at('10:00:00');
    const second = memoryHost({ servers });
    second.prefs.set('profileName', 'Ann on the laptop');
    second.prefs.set('profileCompany', 'Acme');
    const engine = new SyncEngine(second);
    await engine.run();
    expect(second.prefs.prefs.profileName).toBe('Ann');
    expect(second.prefs.prefs.profileCompany).toBe('Acme');
    expect(trashTexts(second.files).some((text) => text.includes('Ann on the laptop'))).toBe(true);
    await engine.run();
    expect(JSON.parse(second.server.files.get('settings.json')?.body ?? '{}')).toEqual({
      profileName: 'Ann',
      profileCompany: 'Acme',
    });
  });
});

describe('a hostile or broken server, state file or call file', () => {
  it('a deeply nested call is dropped alone: the call beside it is written and the cursor moves on', async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    const normal = {
      type: 'call',
      callKey: 'c2',
      deleted: false,
      meta: { title: 'Normal', startedAt: '2025-01-01T09:00:00Z' },
    };
    const deep = '{"a":'.repeat(100_000) + '1' + '}'.repeat(100_000);
    const reply = `{"changes":[{"type":"call","callKey":"c1","meta":{"title":"Deep","startedAt":"2025-01-01T09:00:00Z","details":${deep}}},${JSON.stringify(normal)}],"cursor":2,"more":false}`;
    host.pull = async (_token, since) =>
      since === 0 ? (parsePull(JSON.parse(reply)) as PullPage) : { changes: [], cursor: since, more: false };
    await engine.run();
    expect(engine.lastError).toBeUndefined();
    expect(readCall(host.files, 'c2')?.title).toBe('Normal');
    expect(host.files.files.has('calls/c1/call.json')).toBe(false);
    expect(engine.state?.cursor).toBe(2);
  });

  it('a cursor the server refuses as invalid pulls again from 0', async () => {
    const { a, b, engineA, engineB } = twoDevices();
    writeCall(a.files, 'c1');
    await engineA.run();
    b.files.seed('.sync/state.json', JSON.stringify({ ...newSyncState('ann@example.com'), cursor: 90 }));
    const asked: number[] = [];
    const pull = b.pull;
    b.pull = async (token, since) => {
      asked.push(since);
      if (since === 90) throw new ServerError(400, 'invalid_since');
      return pull(token, since);
    };
    await engineB.run();
    expect(engineB.lastError).toBeUndefined();
    expect(asked.slice(0, 2)).toEqual([90, 0]);
    expect(readCall(b.files, 'c1')).toEqual(callRecord({ id: 'c1' }));
    expect(JSON.parse(b.files.files.get('.sync/state.json') as string).cursor).toBe(a.server.rev);
  });

  it.each([
    ['the saved cursor, then the cursor handed out after starting over', 90, [90, 0, 5]],
    ['the cursor handed out by the first page', 0, [0, 5]],
  ])('a server that refuses %s fails the cycle: it starts over once at most', async (_name, saved, expected) => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    host.files.seed('.sync/state.json', JSON.stringify({ ...newSyncState('ann@example.com'), cursor: saved }));
    const asked: number[] = [];
    host.pull = async (_token, since) => {
      asked.push(since);
      if (asked.length > 20) throw new Error('pulled without end');
      if (since === 0) return { changes: [], cursor: 5, more: true };
      throw new ServerError(400, 'invalid_since');
    };
    await engine.run();
    expect(asked).toEqual(expected);
    expect(engine.failures).toBe(1);
    expect(engine.nextDelaySeconds).toBe(60);
  });

  it('a server that refuses the cursor it handed out in an earlier cycle fails that cycle without pulling from 0', async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    host.files.seed('.sync/state.json', JSON.stringify({ ...newSyncState('ann@example.com'), cursor: 90 }));
    const asked: number[] = [];
    host.pull = async (_token, since) => {
      asked.push(since);
      if (since === 0) return { changes: [], cursor: 5, more: false };
      throw new ServerError(400, 'invalid_since');
    };
    // The saved cursor is refused once: one pull from 0 mends it.
    await engine.run();
    expect([asked, engine.failures]).toEqual([[90, 0], 0]);
    // The cursor that pull handed out is refused too: every later cycle fails and backs off.
    for (const failures of [1, 2]) {
      asked.length = 0;
      await engine.run();
      expect([asked, engine.failures]).toEqual([[5], failures]);
    }
    expect(engine.nextDelaySeconds).toBe(120);
  });

  it('a page with a cursor that cannot be asked for again fails the cycle and saves nothing of it', async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    writeCall(host.files, 'c1');
    host.pull = async () =>
      parsePull({ changes: [], cursor: 1e308, more: false }) ?? Promise.reject(new Error('http_200'));
    await engine.run();
    expect(engine.lastError).toBe('http_200');
    expect(JSON.parse(host.files.files.get('.sync/state.json') as string).cursor).toBe(0);
  });

  it('a call.json nested far too deep is skipped as unreadable and the call beside it is backed up', async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    const deep = '{"a":'.repeat(100_000) + '1' + '}'.repeat(100_000);
    const whole = JSON.stringify(callRecord({ id: 'c1', brief: 'DEEP' }));
    host.files.seed('calls/c1/call.json', whole.replace('"DEEP"', deep));
    writeCall(host.files, 'c2');
    await engine.run();
    expect([engine.failures, engine.lastError]).toEqual([0, undefined]);
    expect(engine.skipped).toEqual([{ id: 'c1', reason: 'unreadable' }]);
    expect([...host.server.calls.keys()]).toEqual(['c2']);
  });

  it.each([
    ['cannot be entered (no stamp, and a read that fails)', true],
    ['answers no stamp for one cycle while it reads', false],
  ])('a call file that %s is left as it is, never deleted, and the others are backed up', async (_name, readFails) => {
    const { a, b, engineA, engineB } = twoDevices();
    writeCall(a.files, 'c1');
    writeCall(a.files, 'c2');
    await engineA.run();
    await engineB.run();
    writeCall(b.files, 'c1', { notes: 'edited on b' });
    await engineB.run();
    // As the file store answers for a folder the user may not enter, or a network folder's passing error.
    const locked = 'calls/c1/call.json';
    const stat = a.files.stat;
    vi.spyOn(a.files, 'stat').mockImplementation(async (paths) =>
      (await stat(paths)).map((entry, i) => (paths[i] === locked ? undefined : entry)),
    );
    const readText = a.files.readText;
    vi.spyOn(a.files, 'readText').mockImplementation(async (path) => {
      if (path === locked && readFails) throw 'Permission denied (os error 13)';
      return readText(path);
    });
    at('09:05:00');
    writeCall(a.files, 'c2', { notes: 'edited on a' });
    await engineA.run();
    expect([engineA.failures, engineA.lastError]).toEqual([0, undefined]);
    expect(engineA.skipped).toEqual([{ id: 'c1', reason: 'unreadable' }]);
    expect(a.server.calls.get('c1')?.deleted).not.toBe(true);
    expect(a.server.calls.get('c2')?.parts.notes?.body).toBe('edited on a');
    expect(readCall(a.files, 'c1')?.notes).toBe('Follow up Friday');
  });

  it('a synced file that answers no stamp for one cycle is not pushed as deleted; one that is gone is', async () => {
    const { a, b, engineA, engineB } = twoDevices();
    a.files.seed('drafts.json', '{"e1":"Agenda"}');
    a.files.seed('prompts.json', '[]');
    await engineA.run();
    await engineB.run();
    const stat = a.files.stat;
    vi.spyOn(a.files, 'stat').mockImplementationOnce(async (paths) =>
      (await stat(paths)).map((entry, i) => (paths[i] === 'drafts.json' ? undefined : entry)),
    );
    await a.files.remove('prompts.json');
    await engineA.run();
    expect(engineA.skipped).toEqual([{ id: 'drafts.json', reason: 'unreadable' }]);
    expect([a.server.files.get('drafts.json')?.deleted, a.server.files.get('prompts.json')?.deleted]).toEqual([
      false,
      true,
    ]);
    await engineB.run();
    expect(b.files.files.get('drafts.json')).toBe('{"e1":"Agenda"}');
  });

  it('a call file far larger than any call is never read into the page, and counts as too big', async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    const text = JSON.stringify(callRecord({ id: 'c1' }));
    host.files.seed('calls/c1/call.json', text + ' '.repeat(CALL_FILE_MOST + 1 - text.length));
    writeCall(host.files, 'c2');
    const read = vi.spyOn(host.files, 'readText');
    await engine.run();
    await engine.run();
    expect([engine.failures, engine.lastError]).toEqual([0, undefined]);
    expect(engine.skipped).toEqual([{ id: 'c1', reason: 'too_big' }]);
    expect(read).not.toHaveBeenCalledWith('calls/c1/call.json');
    expect([...host.server.calls.keys()]).toEqual(['c2']);
  });

  it('a state file that is not UTF-8 goes to the trash and the account starts anew', async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    writeCall(host.files, 'c1');
    host.files.seed('.sync/state.json', 'unreadable');
    host.files.failOnce('readText', '.sync/state.json', 'stream did not contain valid UTF-8');
    await engine.run();
    expect([engine.failures, engine.lastError]).toEqual([0, undefined]);
    expect(trashTexts(host.files)).toEqual(['unreadable']);
    expect(JSON.parse(host.files.files.get('.sync/state.json') as string).account).toBe('ann@example.com');
    expect(host.server.calls.has('c1')).toBe(true);
  });
});

describe('account switch', () => {
  async function parked(email: string, item: string) {
    return `.accounts/${await accountHash(email)}/${item}`;
  }

  it('the same address in other letter case is no switch', async () => {
    const host = memoryHost();
    writeCall(host.files, 'c1');
    await new SyncEngine(host).run();
    host.email = 'ANN@Example.com';
    const engine = new SyncEngine(host);
    await engine.run();
    expect(host.files.log.some((line) => line.startsWith('move'))).toBe(false);
    expect(readCall(host.files, 'c1')).toBeDefined();
    expect(engine.lastError).toBeUndefined();
  });

  it('parks A, pulls B, and brings A back with its state and cursor', async () => {
    const servers = new Map<string, MockSyncServer>();
    const other = memoryHost({ servers, email: 'bo@example.com' });
    writeCall(other.files, 'b1');
    await new SyncEngine(other).run();

    const host = memoryHost({ servers });
    const engine = new SyncEngine(host);
    writeCall(host.files, 'a1');
    host.files.seed('interview.json', '{"resume":"A"}');
    host.prefs.set('profileName', 'Ann');
    await engine.run();
    const cursorA = engine.state?.cursor;

    host.email = undefined;
    await engine.run();
    expect(engine.state).toBeUndefined();
    host.email = 'bo@example.com';
    await engine.run();
    expect(readCall(host.files, 'a1')).toBeUndefined();
    expect(readCall(host.files, 'b1')).toBeDefined();
    expect(host.files.files.get(await parked('ann@example.com', 'calls/a1/call.json'))).toBeDefined();
    expect(host.files.files.get(await parked('ann@example.com', 'interview.json'))).toBe('{"resume":"A"}');
    expect(servers.get('ann@example.com')?.calls.has('b1')).toBe(false);
    expect(host.events).toEqual(expect.arrayContaining(['afterAccountMove true']));

    // Bo's profile is Bo's own: nothing of Ann's typed profile goes into Bo's settings.
    expect(host.prefs.prefs.profileName).toBe('');
    expect(host.server.files.has('settings.json')).toBe(false);

    host.email = 'ann@example.com';
    await engine.run();
    expect(host.prefs.prefs.profileName).toBe('Ann');
    expect(readCall(host.files, 'a1')).toBeDefined();
    expect(readCall(host.files, 'b1')).toBeUndefined();
    expect(host.files.files.get('interview.json')).toBe('{"resume":"A"}');
    expect(engine.state?.account).toBe('ann@example.com');
    expect(engine.state?.cursor).toBeGreaterThanOrEqual(cursorA ?? 0);
    expect(servers.get('ann@example.com')?.calls.get('a1')?.deleted).toBe(false);
    expect(servers.get('bo@example.com')?.calls.get('b1')?.deleted).toBe(false);
  });

  it('is refused while busy and made at the first cycle after', async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    writeCall(host.files, 'a1');
    await engine.run();
    host.email = 'bo@example.com';
    host.isBusy = true;
    await engine.run();
    expect(readCall(host.files, 'a1')).toBeDefined();
    expect([engine.lastSyncedAt, engine.failures]).toEqual([undefined, 0]);
    host.isBusy = false;
    await engine.run();
    expect(readCall(host.files, 'a1')).toBeUndefined();
  });

  it('undoes every move of a switch when one fails, and says so', async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    writeCall(host.files, 'a1');
    host.files.seed('knowledge/Sales/notes.md', 'n');
    await engine.run();
    host.email = 'bo@example.com';
    host.files.failOnce('move', 'prompts.json', 'Permission denied (os error 13)');
    host.files.seed('prompts.json', 'p');
    await engine.run();
    expect([engine.failures, engine.lastError]).toEqual([1, 'local']);
    expect(engine.switchProblem).toBe('Permission denied (os error 13)');
    expect(readCall(host.files, 'a1')).toBeDefined();
    expect(host.files.files.get('knowledge/Sales/notes.md')).toBe('n');
    expect(host.files.under('.accounts')).toEqual([]);
    await engine.run();
    expect(engine.switchProblem).toBeUndefined();
    expect(readCall(host.files, 'a1')).toBeUndefined();
  });

  it("holds the stores' writes for the whole switch; they land afterwards, a call's with its own account", async () => {
    const host = memoryHost();
    const engine = new SyncEngine(host);
    writeCall(host.files, 'a1');
    await engine.run();
    const hold = new WriteHold();
    const storeFiles = hold.wrap(host.files);
    host.beforeAccountMove = () => hold.hold();
    host.afterAccountMove = async (_moved, redirect) => hold.release(redirect);
    host.email = 'bo@example.com';
    const moving = host.files.hold('move', 'knowledge');
    const cycle = engine.run();
    await moving.reached;
    const writes = [
      storeFiles.writeText('folders.json', '{"folders":[]}'),
      storeFiles.writeText('calls/a1/interview.json', '{"session":1}'),
    ];
    await Promise.resolve();
    expect(host.files.files.has('folders.json')).toBe(false);
    moving.release();
    await cycle;
    await Promise.all(writes);
    expect(host.files.files.get('folders.json')).toBe('{"folders":[]}');
    expect(host.files.files.has('calls/a1/interview.json')).toBe(false);
    expect(host.files.files.get(await parked('ann@example.com', 'calls/a1/interview.json'))).toBe('{"session":1}');
  });

  it('a switch killed half-way is completed before any scan, and nothing parked is pushed as deleted', async () => {
    const servers = new Map<string, MockSyncServer>();
    const host = memoryHost({ servers, email: 'bo@example.com' });
    writeCall(host.files, 'b1');
    host.files.seed('prompts.json', 'bo');
    const engine = new SyncEngine(host);
    await engine.run();
    // Killed after B's ".sync" came back but before its calls and prompts did.
    for (const item of ['calls/b1/call.json', 'prompts.json']) {
      host.files.files.set(await parked('bo@example.com', item), host.files.files.get(item) as string);
      host.files.files.delete(item);
    }
    const restarted = new SyncEngine(host);
    await restarted.run();
    expect(restarted.lastError).toBeUndefined();
    expect(readCall(host.files, 'b1')).toBeDefined();
    expect(host.files.files.get('prompts.json')).toBe('bo');
    expect(host.server.calls.get('b1')?.deleted).toBe(false);
    expect(host.server.files.get('prompts.json')?.deleted).toBe(false);

    // Both in place and parked: nothing moves, nothing is scanned, and the status says why.
    host.files.files.set(await parked('bo@example.com', 'prompts.json'), 'older copy');
    const again = new SyncEngine(host);
    await again.run();
    expect(again.lastError).toBe('local');
    expect(again.switchProblem).toMatch(/^already exists: prompts.json/);
    expect(host.server.files.get('prompts.json')?.deleted).toBe(false);
  });
});
