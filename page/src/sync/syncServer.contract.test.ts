// @vitest-environment node
// One table of push and pull sequences, run against the reference model and against the local
// stand-in of the vendor server over HTTP: both must answer alike, and as the server's rules say.
import { beforeEach, describe, expect, it } from 'vitest';
import { makeServerApi } from '../foundation/serverApi';
import { nodeHttp, standinPresent, useStandin, type Standin } from '../foundation/testing/standin';
import { MockSyncServer } from './mockSyncServer';
import { parsePull } from './pullReader';

type Account = 'ada' | 'bo';
const TOKENS: Record<Account, string> = { ada: 'nrv_adaadaadaadaadaadaada', bo: 'nrv_bobobobobobobobobobob' };
const EMAILS: Record<Account, string> = { ada: 'ada@norvu.test', bo: 'bo@norvu.test' };

type Step =
  | { push: unknown[]; as?: Account }
  | { pull: number; as?: Account }
  | { settings: { refuseWith?: string | null; pageSize?: number }; as?: Account };

interface Target {
  push(account: Account, changes: unknown[]): Promise<unknown>;
  pull(account: Account, since: number): Promise<unknown>;
  settings(account: Account, settings: { refuseWith?: string | null; pageSize?: number }): Promise<void>;
}

function modelTarget(): Target {
  const servers = new Map<Account, MockSyncServer>();
  const server = (account: Account) => servers.get(account) ?? servers.set(account, new MockSyncServer()).get(account)!;
  return {
    push: async (account, changes) => ({ results: server(account).push(changes) }),
    pull: async (account, since) => server(account).pull(since),
    settings: async (account, { refuseWith, pageSize }) => {
      if (refuseWith !== undefined) server(account).refuseWith = refuseWith ?? undefined;
      if (pageSize !== undefined) server(account).pageSize = pageSize;
    },
  };
}

function standinTarget(standin: Standin): Target {
  const call = async (account: Account, method: string, path: string, body?: unknown) => {
    const response = await fetch(standin.httpUrl + path, {
      method,
      headers: { authorization: `Bearer ${TOKENS[account]}`, 'content-type': 'application/json' },
      ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    });
    expect(response.status).toBe(200);
    return (await response.json()) as unknown;
  };
  return {
    push: (account, changes) => call(account, 'POST', '/api/v1/sync/push', { changes }),
    pull: (account, since) => call(account, 'GET', `/api/v1/sync/pull?since=${since}`),
    settings: async (account, settings) => {
      await standin.configureSync({ account: EMAILS[account], ...settings });
    },
  };
}

async function run(target: Target, steps: Step[]): Promise<unknown[]> {
  const answers: unknown[] = [];
  for (const step of steps) {
    const account = step.as ?? 'ada';
    if ('push' in step) answers.push(await target.push(account, step.push));
    else if ('pull' in step) answers.push(await target.pull(account, step.pull));
    else answers.push(await target.settings(account, step.settings));
  }
  // What crosses HTTP is JSON: absent members and undefined ones are the same there.
  return JSON.parse(JSON.stringify(answers)) as unknown[];
}

// ---- the changes the sequences push ----

const at = (seconds: number) => new Date(Date.UTC(2025, 0, 1, 10, 0, seconds)).toISOString().replace('.000', '');
const meta = (editedAt: string, title = 'Intro') => ({
  editedAt,
  title,
  startedAt: '2025-01-01T11:00:00+01:00',
  endedAt: null,
  app: 'Zoom',
  details: { pack: 'Sales' },
});
const newCall = (callKey: string, editedAt = at(1)) => ({
  type: 'call',
  callKey,
  restore: true,
  meta: meta(editedAt),
  parts: {
    transcript: { editedAt, body: [{ speaker: 'them', text: 'Hi', at: '2025-01-01T10:00:05Z' }] },
    notes: { editedAt, body: 'first notes' },
  },
});
const notesEdit = (callKey: string, editedAt: string, body: string) => ({
  type: 'call',
  callKey,
  parts: { notes: { editedAt, body } },
});
const callDeletion = (callKey: string) => ({ type: 'call', callKey, deleted: true });
const file = (path: string, body: string, editedAt = at(1)) => ({ type: 'file', path, editedAt, body });
const fileDeletion = (path: string, editedAt: string) => ({ type: 'file', path, editedAt, deleted: true });
const ok = (stale: string[] = []) => ({ status: 'ok', stale });
const status = (name: string) => ({ status: name, stale: [] });

interface PullAnswer {
  changes: Array<Record<string, unknown>>;
  cursor: number;
  more: boolean;
  pollSeconds: number;
}

const sequences: Array<[string, Step[], (answers: unknown[]) => void]> = [
  [
    'meta pushed one second earlier than the stored one is stale and changes nothing',
    [{ push: [newCall('c1')] }, { push: [{ type: 'call', callKey: 'c1', meta: meta(at(0), 'Older') }] }, { pull: 0 }],
    ([, stale, pull]) => {
      expect(stale).toEqual({ results: [ok(['meta'])] });
      const [change] = (pull as PullAnswer).changes;
      expect(change?.rev).toBe(3);
      expect(change?.meta).toEqual({ ...meta('2025-01-01T10:00:01.000Z'), startedAt: '2025-01-01T10:00:00.000Z' });
    },
  ],
  [
    'an edit at the same instant, or without a time, is stored',
    [
      { push: [newCall('c1'), file('drafts.json', '{}', '2025-01-01T11:00:01+01:00')] },
      {
        push: [
          { type: 'call', callKey: 'c1', meta: meta('2025-01-01T10:00:01.000Z', 'Same time') },
          { type: 'call', callKey: 'c1', parts: { notes: { body: 'no time' } } },
          file('drafts.json', '{"same":1}'),
        ],
      },
      { pull: 3 },
    ],
    ([, stored, pull]) => {
      expect(stored).toEqual({ results: [ok(), ok(), ok()] });
      expect((pull as PullAnswer).changes).toMatchObject([
        { callKey: 'c1', meta: { title: 'Same time' }, parts: { notes: { body: 'no time' } } },
        { path: 'drafts.json', body: '{"same":1}' },
      ]);
    },
  ],
  [
    'a change of a deleted call answers "deleted"; one of a call never seen "missing_call"',
    [
      { push: [newCall('c1')] },
      { push: [callDeletion('c1'), notesEdit('c1', at(5), 'late'), notesEdit('c2', at(5), 'lost')] },
      { push: [callDeletion('c1'), callDeletion('never')] },
      { pull: 0 },
    ],
    ([, second, third, pull]) => {
      expect(second).toEqual({ results: [ok(), status('deleted'), status('missing_call')] });
      expect(third).toEqual({ results: [status('deleted'), ok()] });
      expect((pull as PullAnswer).changes).toEqual([{ type: 'call', rev: 4, callKey: 'c1', deleted: true }]);
    },
  ],
  [
    'a restore brings the whole call back to every device, from cursor 0 and from the last cursor',
    [
      { push: [newCall('c1'), notesEdit('c1', at(2), 'second notes')] },
      { push: [callDeletion('c1')] },
      { pull: 0 },
      { push: [{ type: 'call', callKey: 'c1', restore: true, meta: meta(at(6), 'Back') }] },
      { pull: 0 },
      { pull: 5 },
    ],
    ([first, , deleted, restored, fromZero, fromLast]) => {
      expect(first).toEqual({ results: [ok(), ok()] });
      expect((deleted as PullAnswer).cursor).toBe(5);
      expect(restored).toEqual({ results: [ok()] });
      for (const pull of [fromZero, fromLast] as PullAnswer[]) {
        expect(pull.changes).toHaveLength(1);
        expect(pull.changes[0]).toMatchObject({ callKey: 'c1', deleted: false, meta: { title: 'Back' } });
        expect(Object.keys(pull.changes[0]?.parts as object)).toEqual(['transcript', 'notes']);
        expect(pull.changes[0]?.parts).toMatchObject({ notes: { body: 'second notes' } });
      }
    },
  ],
  [
    'a file deletion older than the stored edit is stale and leaves the file',
    [
      { push: [file('settings.json', '{"a":1}', at(5))] },
      { push: [fileDeletion('settings.json', at(4))] },
      { push: [fileDeletion('settings.json', at(6)), fileDeletion('prompts.json', at(6))] },
      { pull: 0 },
    ],
    ([, stale, deleted, pull]) => {
      expect(stale).toEqual({ results: [ok(['file'])] });
      expect(deleted).toEqual({ results: [ok(), ok()] });
      expect((pull as PullAnswer).changes).toEqual([
        { type: 'file', rev: 2, path: 'settings.json', editedAt: at(6), deleted: true },
      ]);
    },
  ],
  [
    'refuseWith "over_quota" refuses what would be stored, after the checks that come first',
    [
      { push: [newCall('c1'), file('drafts.json', '{}')] },
      { settings: { refuseWith: 'over_quota' } },
      {
        push: [
          newCall('c2'),
          notesEdit('c1', at(9), 'more'),
          notesEdit('c3', at(9), 'x'),
          file('prompts.json', '[]'),
          fileDeletion('drafts.json', at(9)),
          callDeletion('c1'),
        ],
      },
      { settings: { refuseWith: null } },
      { push: [newCall('c2')] },
    ],
    ([, , refused, , again]) => {
      expect(refused).toEqual({
        results: [status('over_quota'), status('over_quota'), status('missing_call'), status('over_quota'), ok(), ok()],
      });
      expect(again).toEqual({ results: [ok()] });
    },
  ],
  [
    '120 changes come in pages of 50',
    [
      { push: Array.from({ length: 100 }, (_, i) => file(`knowledge/Sales/f${i}.md`, `${i}`)) },
      { push: Array.from({ length: 20 }, (_, i) => file(`knowledge/Sales/g${i}.md`, `${i}`)) },
      { pull: 0 },
      { pull: 50 },
      { pull: 100 },
      { settings: { pageSize: 7 } },
      { pull: 110 },
    ],
    ([, , p1, p2, p3, , small]) => {
      const pages = [p1, p2, p3, small] as PullAnswer[];
      expect(pages.map((p) => [p.changes.length, p.cursor, p.more])).toEqual([
        [50, 50, true],
        [50, 100, true],
        [20, 120, false],
        [7, 117, true],
      ]);
      expect(pages.every((p) => p.pollSeconds === 15)).toBe(true);
      expect(p2 && (p2 as PullAnswer).changes[0]).toMatchObject({ rev: 51, path: 'knowledge/Sales/f50.md' });
    },
  ],
  [
    'an empty page keeps its cursor',
    [{ pull: 0 }, { push: [file('drafts.json', '{}'), file('folders.json', '{}')] }, { pull: 2 }, { pull: 7 }],
    ([empty, , caughtUp, ahead]) => {
      expect(empty).toEqual({ changes: [], cursor: 0, more: false, pollSeconds: 15 });
      expect(caughtUp).toEqual({ changes: [], cursor: 2, more: false, pollSeconds: 15 });
      expect(ahead).toEqual({ changes: [], cursor: 7, more: false, pollSeconds: 15 });
    },
  ],
  [
    'two accounts are kept apart',
    [
      { push: [newCall('c1'), file('settings.json', 'ada')] },
      { push: [file('settings.json', 'bo')], as: 'bo' },
      { settings: { refuseWith: 'over_quota' }, as: 'bo' },
      { push: [newCall('c2')] },
      { pull: 0, as: 'bo' },
      { pull: 0 },
    ],
    ([, , , adaPush, boPull, adaPull]) => {
      expect(adaPush).toEqual({ results: [ok()] });
      expect((boPull as PullAnswer).changes).toEqual([
        { type: 'file', rev: 1, path: 'settings.json', editedAt: at(1), deleted: false, body: 'bo' },
      ]);
      expect((adaPull as PullAnswer).changes.map((c) => c.callKey ?? c.body)).toEqual(['c1', 'ada', 'c2']);
    },
  ],
];

describe.skipIf(!standinPresent)('the sync server model and the stand-in', () => {
  const standinNow = useStandin();
  let standin: Standin;
  beforeEach(async () => {
    standin = standinNow();
    await standin.config({ accounts: { [TOKENS.bo]: { id: 'user-2', email: EMAILS.bo, name: 'Bo Tester' } } });
  });

  it.each(sequences)('%s', async (_name, steps, check) => {
    const expected = await run(modelTarget(), steps);
    check(expected);
    expect(await run(standinTarget(standin), steps)).toEqual(expected);
  });

  it('the server client pushes and pulls through the stand-in, read by the pull reader', async () => {
    const api = makeServerApi(nodeHttp);
    expect(await api.syncPush(TOKENS.ada, [newCall('c1'), file('drafts.json', '{}')])).toEqual([ok(), ok()]);
    const page = await api.syncPull(TOKENS.ada, 0, parsePull);
    const stored = '2025-01-01T10:00:01.000Z';
    expect(page).toEqual({
      changes: [
        {
          type: 'call',
          callKey: 'c1',
          deleted: false,
          meta: { ...meta(stored), startedAt: '2025-01-01T10:00:00Z' },
          parts: {
            transcript: { editedAt: stored, body: newCall('c1').parts.transcript.body },
            notes: { editedAt: stored, body: 'first notes' },
          },
        },
        { type: 'file', path: 'drafts.json', deleted: false, editedAt: at(1), body: '{}' },
      ],
      cursor: 4,
      more: false,
      pollSeconds: 15,
    });
    await expect(api.syncPush(TOKENS.ada, [{ type: 'call' }])).rejects.toMatchObject({
      status: 400,
      code: 'invalid_push',
    });
  });
});
