// One call folder the program may not enter stops neither the backup nor the head cache: the other calls
// are backed up and keep their cache, the locked call is left as it is (never pushed as deleted) and
// Settings names it among what cannot be backed up. The tests run as root, who enters any folder: the
// program runs without the capabilities that let it (as an ordinary user would).
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pageScripts, startNorvu } from './lib/program.mjs';
import { connectStandin } from '../standin/client.mjs';

const tokenAttributes = ['service', 'com.getnorvu.norvu', 'user', 'app-token'];
const OPEN = '2026-10-01-090000-open-call';
const LOCKED = '2026-10-02-090000-locked-call';
const WITHOUT_ROOTS_RIGHTS = [
  'setpriv',
  '--inh-caps=-dac_override,-dac_read_search',
  '--bounding-set=-dac_override,-dac_read_search',
  '--',
];

const callFile = (id, title) =>
  JSON.stringify({
    id,
    title,
    startedAt: `${id.slice(0, 10)}T09:00:00Z`,
    brief: '',
    lines: [{ speaker: 'them', text: 'Where are we on the renewal?', at: `${id.slice(0, 10)}T09:01:00Z` }],
    suggestions: [],
    notes: `Notes of ${title}`,
  });

describe('a call folder the program may not enter', () => {
  let standin;
  let home;
  let app;
  const { page, until } = pageScripts(() => app);
  const calls = () => join(home, 'data', 'Norvu', 'calls');
  const headCache = () => join(home, 'cache', 'Norvu', 'call-heads.json');

  before(async () => {
    standin = await connectStandin();
    await standin.reset();
    execFileSync('secret-tool', ['store', '--label=norvu', ...tokenAttributes], { input: 'nrv_e2e_locked_call' });
    home = mkdtempSync(join(tmpdir(), 'norvu-e2e-locked-'));
    for (const [id, title] of [
      [OPEN, 'Open call'],
      [LOCKED, 'Locked call'],
    ]) {
      mkdirSync(join(calls(), id), { recursive: true });
      writeFileSync(join(calls(), id, 'call.json'), callFile(id, title));
    }
    chmodSync(join(calls(), LOCKED), 0);
    // A file read within a few seconds of its last change is read again at the next start (an edit in the
    // same step of a coarse file clock would not show), which would write the head cache anew: let the
    // files settle as a user's long-saved calls have.
    await new Promise((settled) => setTimeout(settled, 3500));
  });
  after(async () => {
    await app?.stop();
    await standin?.reset();
    execFileSync('secret-tool', ['clear', ...tokenAttributes]);
    if (home) {
      chmodSync(join(calls(), LOCKED), 0o755);
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  });

  /** Starts the program and answers once Home lists the open call and a backup cycle has ended well. */
  const start = async () => {
    app = await startNorvu({ home, wrapper: WITHOUT_ROOTS_RIGHTS, env: { NORVU_SERVER_URL: standin.httpsUrl } });
    await until(`!!window.norvu?.library?.calls?.length && !window.norvu.library.reading`, 'the call library');
    assert.equal(await page('window.norvu.library.calls.map((c) => c.id).join()'), OPEN);
    await until(
      `(() => { const s = window.norvu.sync; return !!s && s.lastSyncedAt !== undefined && s.failures === 0; })()`,
      'a backup cycle that ends well',
      30000,
    );
  };

  test('the other calls are backed up, the locked one is named and never pushed as deleted', async () => {
    await start();
    const changes = (await standin.requests({ route: 'sync.push' })).flatMap((r) => r.json?.changes ?? []);
    assert.ok(changes.some((c) => c.callKey === OPEN && !c.deleted), 'the open call is backed up');
    assert.deepEqual(
      changes.filter((c) => c.callKey === LOCKED),
      [],
    );
    await page(`window.norvu.navigation.open({ kind: 'settings' })`);
    const problem = await until(
      `[...document.querySelectorAll('.main-window__content [role="alert"]')].map((a) => a.textContent).find((t) => t.includes("can't be backed up")) ?? null`,
      'the backup row of Settings',
    );
    assert.equal(problem, `1 item can't be backed up: ${LOCKED}`);
    assert.ok(existsSync(headCache()), 'the head cache is written');
  });

  test('the next start keeps the head cache and backs up again', async () => {
    await app.stop();
    const written = statSync(headCache()).mtimeMs;
    await start();
    // The cache is written, when at all, once the list is read: a cycle later it would have been.
    assert.equal(statSync(headCache()).mtimeMs, written, 'the head cache was not written anew');
    const backup = await standin.syncData();
    assert.equal(backup.calls[LOCKED], undefined);
    assert.notEqual(backup.calls[OPEN]?.deleted, true);
  });
});
