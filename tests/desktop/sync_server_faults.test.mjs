// The backup in the real program against a broken or hostile server: a change nested far too deep is
// dropped while the call beside it is written, a cursor the server cannot read is never kept, a tiny
// poll interval does not turn the backup into a busy loop, and neither does a server that refuses the
// cursor it handed out. What the backup cannot be sure of is never a deletion: a call file whose stamp
// cannot be looked at once, a "deleted" answer to a call the server never held; and another device's
// drafts.json merges with this device's drafts instead of replacing them.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startNorvu } from './lib/program.mjs';
import { until } from './lib/liveCall.mjs';
import { connectStandin } from '../standin/client.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const tokenAttributes = ['service', 'com.getnorvu.norvu', 'user', 'app-token'];
const TOKEN = 'nrv_e2e_backup_faults';
const ACCOUNT = 'ada@norvu.test';

const callChange = (callKey, title, details = {}) => ({
  type: 'call',
  callKey,
  deleted: false,
  meta: { editedAt: '2025-03-01T09:00:00Z', title, startedAt: '2025-02-01T10:00:00Z', endedAt: null, app: null, details },
  parts: { notes: { editedAt: '2025-03-01T09:00:00Z', body: `Notes of ${title}` } },
});

describe('the backup against a broken server', () => {
  let standin;
  let home;
  let app;
  const dataDir = () => join(home, 'data', 'Norvu');
  const stateFile = () => join(dataDir(), '.sync', 'state.json');
  const savedCursor = () => JSON.parse(readFileSync(stateFile(), 'utf8')).cursor;
  const callFile = (key) => join(dataDir(), 'calls', key, 'call.json');
  const sync = async (expression) => {
    const r = await app.eval('main', `(() => { const s = window.norvu && window.norvu.sync; return s ? ${expression} : null; })()`);
    assert.equal(r.ok, true, r.error);
    return r.value;
  };
  const pulls = async () => (await standin.requests({ route: 'sync.pull' })).map((r) => new URLSearchParams(r.search).get('since'));
  const start = () => startNorvu({ args: ['--background'], home, env: { NORVU_SERVER_URL: standin.httpsUrl } });
  const quietCycle = async () => {
    await sync('s.run()');
    await until(() => sync('s.running === undefined'), 'the cycle to end');
  };

  before(async () => {
    standin = await connectStandin();
    await standin.reset();
    execFileSync('secret-tool', ['store', '--label=norvu', ...tokenAttributes], { input: TOKEN });
    home = mkdtempSync(join(tmpdir(), 'norvu-e2e-sync-faults-'));
  });
  after(async () => {
    await app?.stop();
    await standin?.reset();
    execFileSync('secret-tool', ['clear', ...tokenAttributes]);
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('a change nested 20,000 deep is dropped alone: the call beside it is written', async () => {
    // Written as text: JSON.stringify itself runs out of stack on such a value.
    const deep = '{"a":'.repeat(20_000) + '{}' + '}'.repeat(20_000);
    const deepChange = JSON.stringify(callChange('2025-02-01-deep', 'Deep', { here: 0 })).replace('{"here":0}', deep);
    const normalChange = JSON.stringify(callChange('2025-02-01-normal', 'Normal'));
    await standin.script('sync.pull', {
      headers: { 'content-type': 'application/json' },
      body: `{"changes":[${deepChange},${normalChange}],"cursor":2,"more":false}`,
    });
    app = await start();
    await until(() => existsSync(callFile('2025-02-01-normal')), 'the normal call on disk', 30_000);
    await until(() => sync('s.lastSyncedAt !== undefined && s.running === undefined'), 'the first cycle');
    assert.deepEqual(await sync('[s.failures, s.lastError ?? null]'), [0, null]);
    assert.equal(JSON.parse(readFileSync(callFile('2025-02-01-normal'), 'utf8')).notes, 'Notes of Normal');
    assert.equal(existsSync(callFile('2025-02-01-deep')), false);
    assert.equal(savedCursor(), 2);
  });

  test('a page with a cursor the server cannot read is refused and never asked for', async () => {
    await quietCycle();
    const cursor = savedCursor();
    await standin.script('sync.pull', { body: { changes: [], cursor: 1e308, more: false } });
    await quietCycle();
    assert.equal(await sync('s.lastError'), 'bad_response');
    assert.equal(savedCursor(), cursor);
    await quietCycle();
    assert.deepEqual(await sync('[s.failures, s.lastError ?? null]'), [0, null]);
    assert.equal(savedCursor(), cursor);
    assert.ok(Number.isSafeInteger(cursor));
    const asked = await pulls();
    assert.ok(asked.every((since) => /^[0-9]+$/.test(since)), JSON.stringify(asked));
  });

  test('a saved cursor the server refuses as invalid pulls again from 0', async () => {
    await app.stop();
    app = undefined;
    // Another device backs up a call; this device's saved cursor is one the server will not read.
    const pushed = await fetch(`${standin.httpUrl}/api/v1/sync/push`, {
      method: 'POST',
      headers: { authorization: 'Bearer nrv_other_device', 'content-type': 'application/json' },
      body: JSON.stringify({ changes: [{ ...callChange('2025-02-02-other', 'Other'), restore: true }] }),
    });
    assert.equal(pushed.status, 200);
    const state = JSON.parse(readFileSync(stateFile(), 'utf8'));
    assert.equal(state.account, ACCOUNT);
    mkdirSync(join(dataDir(), '.sync'), { recursive: true });
    writeFileSync(stateFile(), JSON.stringify({ ...state, cursor: 1e15 }));
    const before = (await pulls()).length;

    app = await start();
    await until(() => existsSync(callFile('2025-02-02-other')), 'the other device\'s call on disk', 30_000);
    await until(() => sync('s.lastSyncedAt !== undefined && s.running === undefined'), 'the cycle');
    assert.deepEqual(await sync('[s.failures, s.lastError ?? null]'), [0, null]);
    assert.deepEqual((await pulls()).slice(before, before + 2), ['1000000000000000', '0']);
    assert.ok(savedCursor() < 1e15);
  });

  test('a call file that answers no stamp for one cycle is no deletion; a "deleted" answer to a new call keeps it', async () => {
    const held = '2025-02-03-held';
    const fresh = '2025-02-04-fresh';
    const writeCall = (key, title) => {
      mkdirSync(join(dataDir(), 'calls', key), { recursive: true });
      writeFileSync(callFile(key), JSON.stringify({ id: key, title, startedAt: '2025-02-03T10:00:00Z', notes: `Notes of ${title}` }));
    };
    writeCall(held, 'Held');
    await quietCycle();
    assert.equal((await standin.syncData()).calls[held]?.deleted, false);

    // A network folder's passing error: the look at the call's stamp fails while its file still reads.
    await sync(`(() => {
      const files = s.host.files;
      const stat = files.stat;
      files.stat = async (paths) => (await stat(paths)).map((entry, i) => (paths[i] === 'calls/${held}/call.json' ? null : entry));
      window.restoreStat = () => { files.stat = stat; };
      return true;
    })()`);
    await quietCycle();
    await sync('(window.restoreStat(), true)');
    assert.deepEqual(await sync('s.skipped'), [{ id: held, reason: 'unreadable' }]);
    assert.equal((await standin.syncData()).calls[held]?.deleted, false);

    // The server answers "deleted" to the first push of a call it never held.
    writeCall(fresh, 'Fresh');
    await standin.script('sync.push', { body: { results: [{ status: 'deleted', stale: [] }] } });
    await quietCycle();
    assert.deepEqual(await sync('[s.failures, s.waitingOn]'), [0, 'deleted']);
    assert.ok(existsSync(callFile(fresh)));
    await quietCycle();
    assert.deepEqual(await sync('[s.failures, s.waitingOn ?? null]'), [0, null]);
    assert.equal((await standin.syncData()).calls[fresh]?.deleted, false);
    const pushed = (await standin.requests({ route: 'sync.push' })).flatMap((r) => r.json?.changes ?? []);
    assert.deepEqual(pushed.filter((c) => c.deleted), []);
  });

  test("another device's drafts.json merges draft by draft with this device's edits", async () => {
    const draftsFile = join(dataDir(), 'drafts.json');
    writeFileSync(draftsFile, JSON.stringify({ 'evt-1': 'Agenda', 'evt-2': 'Their old draft' }));
    await quietCycle();
    // Edited here, not backed up yet; the other device's file, edited later, adds a draft of its own.
    writeFileSync(draftsFile, JSON.stringify({ 'evt-1': 'Ask about SSO rollout', 'evt-2': 'Their old draft' }));
    const theirs = { 'evt-1': 'Agenda', 'evt-2': 'Their old draft', 'evt-3': 'Their new draft' };
    const pushed = await fetch(`${standin.httpUrl}/api/v1/sync/push`, {
      method: 'POST',
      headers: { authorization: 'Bearer nrv_other_device', 'content-type': 'application/json' },
      body: JSON.stringify({
        changes: [{ type: 'file', path: 'drafts.json', editedAt: new Date(Date.now() + 60_000).toISOString(), body: JSON.stringify(theirs) }],
      }),
    });
    assert.equal(pushed.status, 200);
    await quietCycle();
    const merged = { 'evt-1': 'Ask about SSO rollout', 'evt-2': 'Their old draft', 'evt-3': 'Their new draft' };
    assert.deepEqual(JSON.parse(readFileSync(draftsFile, 'utf8')), merged);
    assert.deepEqual(JSON.parse((await standin.syncData()).files['drafts.json'].body), merged);
  });

  test('a poll interval of 1 ms from the server keeps to a few pulls a minute', async () => {
    await standin.script('sync.pull', {
      persist: true,
      body: { changes: [], cursor: savedCursor(), more: false, pollSeconds: 0.001 },
    });
    await quietCycle();
    const before = (await pulls()).length;
    await sleep(12_000);
    const made = (await pulls()).length - before;
    // At most one pull every 5 s, and one more for a cycle that focus or a window change started.
    assert.ok(made <= 4, `${made} pulls in 12 s`);
    assert.deepEqual(await sync('[s.failures, s.nextDelaySeconds]'), [0, 5]);
  });

  test('a server that refuses the cursor it handed out fails the cycle without a pull from 0', async () => {
    // Drops the persistent answer above; the backup itself is not needed here.
    await standin.reset();
    const cursor = savedCursor();
    const refused = { status: 400, body: { error: 'invalid_since' } };
    const handsOut5 = { body: { changes: [], cursor: 5, more: true } };
    // Enough alternating answers for a client that pulls round without end to show it.
    await standin.script('sync.pull', Array.from({ length: 100 }, (_, i) => (i % 2 === 0 ? refused : handsOut5)));
    const before = (await pulls()).length;
    await quietCycle();
    assert.deepEqual((await pulls()).slice(before), [String(cursor)]);
    assert.deepEqual(await sync('[s.failures, s.lastError, s.nextDelaySeconds === 2 * (s.pollSeconds ?? 30)]'), [
      1,
      'http_400',
      true,
    ]);
  });
});
