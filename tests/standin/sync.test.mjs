// The backup endpoints: push and pull per account, the control calls, malformed pushes and the
// scripted faults. The server's rules themselves are held to the page's reference model by
// page/src/sync/syncServer.contract.test.ts, which runs the same sequences against both.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startStandin } from './client.mjs';
import { request } from './helpers.mjs';

let standin;
before(async () => { standin = await startStandin(); });
after(async () => { await standin.stop(); });
beforeEach(async () => { await standin.reset(); });

const ADA = 'nrv_adaadaadaadaadaadaada';
const BO = 'nrv_bobobobobobobobobobob';
const BO_PROFILE = { id: 'user-2', email: 'Bo@Norvu.test', name: 'Bo Tester' };

const auth = (token) => ({ authorization: `Bearer ${token}`, 'content-type': 'application/json' });
const push = (changes, token = ADA) =>
  request(`${standin.httpUrl}/api/v1/sync/push`, { method: 'POST', headers: auth(token), body: { changes } });
const pull = (since, token = ADA) =>
  request(`${standin.httpUrl}/api/v1/sync/pull${since === undefined ? '' : `?since=${since}`}`, { headers: auth(token) });

const settingsFile = (body, editedAt = '2025-01-01T10:00:00Z') => ({ type: 'file', path: 'settings.json', editedAt, body });
const newCall = (callKey) => ({
  type: 'call', callKey, restore: true,
  meta: { editedAt: '2025-01-01T10:00:00Z', title: 'Intro', startedAt: '2025-01-01T09:00:00+01:00', endedAt: null, app: null, details: {} },
  parts: { notes: { editedAt: '2025-01-01T10:00:00Z', body: 'hello' } },
});

test('a push is stored and pulled back with revisions, the cursor and the poll interval', async () => {
  const pushed = await push([newCall('c1'), settingsFile('{}')]);
  assert.equal(pushed.status, 200, pushed.text);
  assert.deepEqual(pushed.json, { results: [{ status: 'ok', stale: [] }, { status: 'ok', stale: [] }] });
  const pulled = await pull(0);
  assert.equal(pulled.status, 200);
  assert.deepEqual(pulled.json, {
    changes: [
      {
        type: 'call', rev: 2, callKey: 'c1', deleted: false,
        meta: { editedAt: '2025-01-01T10:00:00.000Z', title: 'Intro', startedAt: '2025-01-01T08:00:00.000Z', endedAt: null, app: null, details: {} },
        parts: { notes: { editedAt: '2025-01-01T10:00:00.000Z', body: 'hello' } },
      },
      { type: 'file', rev: 3, path: 'settings.json', editedAt: '2025-01-01T10:00:00Z', deleted: false, body: '{}' },
    ],
    cursor: 3, more: false, pollSeconds: 15,
  });
  assert.deepEqual((await pull()).json.cursor, 3, 'since defaults to 0');
  const held = await standin.syncData('ada@norvu.test');
  assert.equal(held.rev, 3);
  assert.deepEqual(Object.keys(held.calls), ['c1']);
  assert.equal(held.files['settings.json'].body, '{}');
});

test('both endpoints need a sign-in token', async () => {
  for (const r of [
    await request(`${standin.httpUrl}/api/v1/sync/push`, { method: 'POST', body: { changes: [] } }),
    await request(`${standin.httpUrl}/api/v1/sync/pull?since=0`, { headers: { authorization: 'Bearer other' } }),
  ]) {
    assert.deepEqual([r.status, r.json], [401, { error: 'unauthorized' }]);
  }
});

test('each token stands for its account: /me answers it and the backups stay apart', async () => {
  await standin.config({ accounts: { [BO]: BO_PROFILE } });
  const me = await request(`${standin.httpUrl}/api/v1/me`, { headers: auth(BO) });
  assert.deepEqual(me.json, BO_PROFILE);
  await push([settingsFile('ada')], ADA);
  await push([settingsFile('bo'), settingsFile('bo again', '2025-01-02T00:00:00Z')], BO);
  assert.deepEqual((await pull(0, ADA)).json.changes.map((c) => c.body), ['ada']);
  assert.deepEqual((await pull(0, BO)).json.changes.map((c) => [c.rev, c.body]), [[2, 'bo again']]);
  // The account is named by its address in any letter case.
  assert.equal((await standin.syncData('bo@norvu.TEST')).rev, 2);
  await standin.resetSync('bo@norvu.test');
  assert.deepEqual((await pull(0, BO)).json.changes, []);
  assert.equal((await pull(0, ADA)).json.changes.length, 1, 'resetting one account leaves the other');
  await standin.reset();
  assert.deepEqual((await pull(0, ADA)).json.changes, [], 'reset forgets every backup');
});

test('control sets refuseWith, pageSize and pollSeconds per account and refuses bad settings', async () => {
  await standin.configureSync({ refuseWith: 'over_quota', pageSize: 1, pollSeconds: 60 });
  assert.deepEqual((await push([settingsFile('x')])).json.results, [{ status: 'over_quota', stale: [] }]);
  await standin.configureSync({ refuseWith: null });
  await push([settingsFile('x'), { ...settingsFile('y'), path: 'drafts.json' }]);
  const page = (await pull(0)).json;
  assert.deepEqual([page.changes.length, page.cursor, page.more, page.pollSeconds], [1, 1, true, 60]);
  await standin.config({ accounts: { [BO]: BO_PROFILE } });
  assert.equal((await pull(0, BO)).json.pollSeconds, 15, 'another account keeps the defaults');
  for (const [settings, message] of [
    [{ pageSize: 0 }, /pageSize/], [{ pollSeconds: -1 }, /pollSeconds/], [{ refuseWith: 5 }, /refuseWith/],
    [{ nope: 1 }, /unknown sync setting "nope"/],
  ]) {
    await assert.rejects(standin.configureSync(settings), message);
  }
});

describe('a push the server cannot read answers 400 and stores nothing', () => {
  const cases = [
    ['a body that is no JSON', '{"changes": [', 'invalid_push'],
    ['changes that are not a list', { changes: {} }, 'invalid_push'],
    ['a change that is not an object', { changes: [settingsFile('ok'), 7] }, 'invalid_push'],
    ['an unknown type', { changes: [{ type: 'folder', path: 'x' }] }, 'invalid_push'],
    ['a file without a body', { changes: [{ type: 'file', path: 'prompts.json' }] }, 'invalid_push'],
    ['a call without a key', { changes: [{ type: 'call', meta: newCall('x').meta }] }, 'invalid_push'],
    ['meta whose start is no time', { changes: [{ ...newCall('x'), meta: { title: 't', startedAt: 'soon' } }] }, 'invalid_push'],
    ['an unknown part', { changes: [{ ...newCall('x'), parts: { lines: { body: [] } } }] }, 'invalid_push'],
    ['a part without a body', { changes: [{ ...newCall('x'), parts: { notes: { body: null } } }] }, 'invalid_push'],
    ['101 changes', { changes: Array.from({ length: 101 }, () => settingsFile('x')) }, 'too_many_changes'],
  ];
  for (const [name, body, error] of cases) {
    test(name, async () => {
      const r = await request(`${standin.httpUrl}/api/v1/sync/push`, { method: 'POST', headers: auth(ADA), body });
      assert.equal(r.status, 400, r.text);
      assert.equal(r.json.error, error);
      assert.equal((await standin.syncData()).rev, 0);
    });
  }

  test('changes over 3,800,000 bytes together answer 413; one such change alone is taken', async () => {
    const big = (path) => ({ ...settingsFile('x'.repeat(1_950_000)), path });
    const both = await push([big('prompts.json'), big('drafts.json')]);
    assert.deepEqual([both.status, both.json], [413, { error: 'push_too_large' }]);
    const alone = await push([{ ...settingsFile('x'.repeat(3_900_000)) }]);
    assert.equal(alone.status, 200);
  });

  test('a cursor that is not a whole number answers 400', async () => {
    for (const since of ['abc', '-1', '1.5']) {
      assert.deepEqual((await pull(since)).json, { error: 'invalid_since' }, since);
    }
    assert.equal((await pull(0)).status, 200, 'the stand-in keeps serving');
  });
});

test('the usual scripted faults apply to both routes', async () => {
  await standin.script('sync.push', { status: 500, body: { error: 'db_down' } });
  assert.equal((await push([settingsFile('x')])).status, 500);
  assert.equal((await standin.syncData()).rev, 0, 'a scripted answer stores nothing');
  await standin.script('sync.pull', { drop: true });
  assert.equal((await pull(0)).status, 0);
  await standin.script('sync.pull', { delayMs: 200 });
  const slow = await pull(0);
  assert.ok(slow.headAt >= 180, `head after ${slow.headAt} ms`);
  assert.deepEqual((await standin.requests({ route: 'sync.push' })).map((r) => r.answer.status), [500]);
});
