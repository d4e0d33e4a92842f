// One bad file never stops the program: a call file or cache files of 64 GiB (sparse, taking no room on
// disk) are passed over and the other calls listed; a cache file that unpacks far past what the library
// needs is refused before it costs the web process its memory; and after the web process dies, the pages
// load again after a pause, the main page once without its caches.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createGzip } from 'node:zlib';
import { pageScripts, processesBelow, startNorvu } from './lib/program.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const GIB = 1024 ** 3;
const CALL_ID = '2026-11-02-100000-renewal-call';
const SPARSE_ID = '2026-11-03-100000-sparse';

const callFile = (id, title) =>
  JSON.stringify({ id, title, startedAt: '2026-11-02T10:00:00Z', brief: '', lines: [], suggestions: [], notes: '' });

/** A file of `bytes` that takes no room on disk. */
function sparse(path, bytes) {
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, '');
  truncateSync(path, bytes);
}

/** A head cache as the page keeps a large one (gzip, as base64) that unpacks to `bytes` of blanks. */
async function bomb(bytes) {
  const gzip = createGzip({ level: 9 });
  const packed = [];
  gzip.on('data', (chunk) => packed.push(chunk));
  gzip.write('{"version":1,"heads":[\n');
  const blanks = Buffer.alloc(1 << 20, 0x20);
  for (let written = 0; written < bytes; written += blanks.length)
    if (!gzip.write(blanks)) await once(gzip, 'drain');
  gzip.end();
  await once(gzip, 'end');
  return Buffer.concat(packed).toString('base64');
}

/** The highest resident memory of the program's web process so far, in MiB. */
function webProcessPeak(app) {
  const [pid] = processesBelow(app.child.pid, 'WebKitWebProcess');
  assert.ok(pid, 'the web process runs');
  const kib = Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmHWM:\s+(\d+) kB/m)[1]);
  return { pid, mib: kib / 1024 };
}

describe('one bad file never stops the program', () => {
  let home;
  let app;
  const { page, until } = pageScripts(() => app);
  const cacheDir = () => join(home, 'cache', 'Norvu');
  const headCache = () => join(cacheDir(), 'call-heads.json');

  before(() => {
    home = mkdtempSync(join(tmpdir(), 'norvu-e2e-odd-'));
    const calls = join(home, 'data', 'Norvu', 'calls');
    mkdirSync(join(calls, CALL_ID), { recursive: true });
    writeFileSync(join(calls, CALL_ID, 'call.json'), callFile(CALL_ID, 'Renewal call'));
    sparse(join(calls, SPARSE_ID, 'call.json'), 64 * GIB);
  });
  after(async () => {
    await app?.stop();
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  /** Starts the program and answers once Home lists the readable call. */
  const start = async () => {
    app = await startNorvu({ home, env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
    await until(`!!window.norvu?.library?.calls?.length && !window.norvu.library.reading`, 'the call library');
    const rows = await until(
      `(() => { const rows = [...document.querySelectorAll('.recent__call')].map((b) => b.textContent); return rows.length ? rows : undefined; })()`,
      'the calls on the home page',
    );
    assert.equal(await page('window.norvu.library.calls.map((c) => c.id).join()'), CALL_ID);
    assert.match(rows.join('\n'), /Renewal call/);
  };
  /** Waits until the head cache is a file the page wrote (a small one, unlike the bomb). */
  const cacheWritten = async () => {
    for (let i = 0; i < 200; i++) {
      if (existsSync(headCache()) && statSync(headCache()).size < 64 * 1024) return;
      await sleep(50);
    }
    assert.fail('the head cache was not written anew');
  };
  const stop = async () => {
    await app.stop();
    app = undefined;
  };

  test('a call file of 64 GiB is left out and the other call listed, without a cache', async () => {
    await start();
    await cacheWritten();
    await stop();
  });

  let peakWithoutBomb;
  test('cache files of 64 GiB count as no cache: the calls are read and the caches made anew', async () => {
    sparse(headCache(), 64 * GIB);
    sparse(join(cacheDir(), 'call-heads-recent.json'), 64 * GIB);
    await start();
    await cacheWritten();
    assert.ok(statSync(join(cacheDir(), 'call-heads-recent.json')).size < 64 * 1024);
    peakWithoutBomb = webProcessPeak(app).mib;
    await stop();
  });

  test('a cache file that unpacks to far more than the library needs is refused unread', async () => {
    writeFileSync(headCache(), await bomb(384 * 1024 * 1024));
    await start();
    const peak = webProcessPeak(app).mib;
    // Unpacked whole, the blanks alone would take 384 MiB of the web process, their text as much again.
    assert.ok(peak < peakWithoutBomb + 128, `web process peak ${peak} MiB, ${peakWithoutBomb} MiB without the bomb`);
    await cacheWritten();
  });

  test('after the web process dies the pages load again after a pause, the main page without its caches', async () => {
    const loaded = await page('performance.timeOrigin');
    const killedAt = Date.now();
    process.kill(webProcessPeak(app).pid, 'SIGKILL');
    let reloaded;
    for (let i = 0; i < 300 && reloaded === undefined; i++) {
      await sleep(50);
      const r = await app.eval('main', 'performance.timeOrigin');
      if (r.ok && typeof r.value === 'number' && r.value !== loaded) reloaded = r.value;
    }
    assert.ok(reloaded !== undefined, 'the main page loaded again');
    assert.ok(reloaded - killedAt >= 900, `loaded again ${reloaded - killedAt} ms after the end`);
    await until(`!!window.norvu?.library?.calls?.length && !window.norvu.library.reading`, 'the call library');
    const cacheStatus = await page(`fetch('/cache/call-heads.json', { cache: 'no-store' }).then((r) => r.status)`);
    assert.equal(cacheStatus, 404, 'the caches are missing for this start');
  });
});
