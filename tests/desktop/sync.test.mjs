// The backup in the real program against the stand-in: a pull of many calls killed half-way leaves
// only whole calls, pushes no deletion, and the next start finishes it; a calls folder removed by
// hand is brought back rather than deleted from the account.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startNorvu } from './lib/program.mjs';
import { until as pollUntil } from './lib/liveCall.mjs';
import { connectStandin } from '../standin/client.mjs';

const tokenAttributes = ['service', 'com.getnorvu.norvu', 'user', 'app-token'];
const TOKEN = 'nrv_e2e_backup_device';
const CALLS = 40;
const PAGE_SIZE = 4;

// A backup cycle over many calls takes longer than a page's answer: a longer default wait.
const until = (check, what, timeoutMs = 30000) => pollUntil(check, what, timeoutMs);

/** A new call as another device pushes it: meta with restore, a transcript and notes. */
function pushedCall(i) {
  const key = `2025-02-${String((i % 28) + 1).padStart(2, '0')}-call-${i}`;
  const editedAt = '2025-03-01T09:00:00Z';
  return {
    type: 'call',
    callKey: key,
    restore: true,
    meta: {
      editedAt,
      title: `Customer call ${i}`,
      startedAt: '2025-02-01T10:00:00Z',
      endedAt: '2025-02-01T10:30:00Z',
      app: 'Zoom',
      details: {},
    },
    parts: {
      transcript: {
        editedAt,
        body: [{ speaker: 'them', text: `Question number ${i}. ${'More words. '.repeat(300)}`, at: '2025-02-01T10:00:05Z' }],
      },
      notes: { editedAt, body: `Notes of call ${i}` },
    },
  };
}

describe('the backup', () => {
  let standin;
  let home;
  let app;
  const dataDir = () => join(home, 'data', 'Norvu');
  const callsDir = () => join(dataDir(), 'calls');
  const callKeys = () => (existsSync(callsDir()) ? readdirSync(callsDir()).filter((n) => !n.startsWith('.')) : []);
  const sync = async (expression) => {
    const r = await app.eval('main', `(() => { const s = window.norvu && window.norvu.sync; return s ? ${expression} : null; })()`);
    assert.equal(r.ok, true, r.error);
    return r.value;
  };
  const deletionsPushed = async () =>
    (await standin.requests({ route: 'sync.push' })).flatMap((r) => r.json?.changes ?? []).filter((c) => c.deleted);

  before(async () => {
    standin = await connectStandin();
    await standin.reset();
    const pushes = Array.from({ length: CALLS }, (_, i) => pushedCall(i));
    for (let i = 0; i < pushes.length; i += 10) {
      const response = await fetch(`${standin.httpUrl}/api/v1/sync/push`, {
        method: 'POST',
        headers: { authorization: 'Bearer nrv_other_device', 'content-type': 'application/json' },
        body: JSON.stringify({ changes: pushes.slice(i, i + 10) }),
      });
      assert.equal(response.status, 200);
    }
    await standin.configureSync({ pageSize: PAGE_SIZE });
    execFileSync('secret-tool', ['store', '--label=norvu', ...tokenAttributes], { input: TOKEN });
    home = mkdtempSync(join(tmpdir(), 'norvu-e2e-sync-'));
  });
  after(async () => {
    await app?.stop();
    await standin?.reset();
    execFileSync('secret-tool', ['clear', ...tokenAttributes]);
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  const start = () =>
    startNorvu({ args: ['--background'], home, env: { NORVU_SERVER_URL: standin.httpsUrl } });

  test('a pull killed half-way leaves whole calls, pushes no deletion, and the next start finishes it', async () => {
    // The first pages of the pull come slowly, so the kill lands in the middle of it.
    await standin.script('sync.pull', { delayMs: 400, times: 5 });
    app = await start();
    await until(() => callKeys().length >= 2 * PAGE_SIZE, 'a few pages of calls on disk');
    app.child.kill('SIGKILL');
    await app.exited;
    await app.stop();
    // A pulled call's transcript.md is written before its call.json: a folder the kill caught before
    // its call.json holds nothing else, and the next pull writes it again.
    const whole = callKeys().filter((key) => existsSync(join(callsDir(), key, 'call.json')));
    for (const key of callKeys().filter((k) => !whole.includes(k))) {
      const left = readdirSync(join(callsDir(), key)).filter((n) => n !== 'transcript.md' && !n.endsWith('.norvu-tmp'));
      assert.deepEqual(left, []);
    }
    assert.ok(whole.length < CALLS, `the kill came after the whole pull (${whole.length} calls)`);
    for (const key of whole) {
      const record = JSON.parse(readFileSync(join(callsDir(), key, 'call.json'), 'utf8'));
      assert.equal(record.id, key);
      assert.match(record.title, /^Customer call \d+$/);
      assert.equal(record.lines.length, 1);
    }

    // The restarted program goes on from the cursor it saved.
    app = await start();
    await until(() => sync('s.lastSyncedAt !== undefined && s.failures === 0'), 'a whole cycle after the restart');
    await until(
      () => callKeys().filter((key) => existsSync(join(callsDir(), key, 'call.json'))).length === CALLS,
      'every call on disk',
    );
    const backup = await standin.syncData();
    assert.equal(Object.values(backup.calls).filter((c) => c.deleted).length, 0);
    assert.deepEqual(await deletionsPushed(), []);
    // One more cycle pulls back what this device pushed: then it holds the account's last revision.
    await sync('s.run()');
    const state = JSON.parse(readFileSync(join(dataDir(), '.sync', 'state.json'), 'utf8'));
    assert.equal(state.cursor, (await standin.syncData()).rev);
  });

  test('a calls folder removed by hand pushes no deletion and comes back', async () => {
    rmSync(callsDir(), { recursive: true, force: true });
    const before = (await standin.requests({ route: 'sync.push' })).length;
    await sync('s.run()');
    await until(() => callKeys().length === CALLS, 'the calls pulled back');
    const pushes = (await standin.requests({ route: 'sync.push' })).slice(before);
    assert.deepEqual(pushes.flatMap((r) => r.json?.changes ?? []).filter((c) => c.deleted), []);
    const backup = await standin.syncData();
    assert.equal(Object.values(backup.calls).filter((c) => c.deleted).length, 0);
    const record = JSON.parse(readFileSync(join(callsDir(), callKeys()[0], 'call.json'), 'utf8'));
    assert.match(record.notes, /^Notes of call \d+$/);
  });
});
