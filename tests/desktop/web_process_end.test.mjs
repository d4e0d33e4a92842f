// The four windows' pages run in one web process, which may end at any moment. Whenever it ends (during the
// first load too), every window gets its own page back, the pages share one web process again, and a
// recording under way loses no final heard before or while the page was gone, nor notes typed a second or
// more before the end.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { processesBelow, startNorvu } from './lib/program.mjs';
import { connectStandin } from '../standin/client.mjs';
import { liveCallScript, tokenAttributes, until } from './lib/liveCall.mjs';

const PAGES = { main: 'index.html', panel: 'index.html?view=panel', interview: 'index.html?view=interview', repo: 'index.html?view=repo' };

const webProcesses = (app) => processesBelow(app.child.pid, 'WebKitWebProcess');
const residentMib = (pid) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m)[1]) / 1024;
const threads = (pid) => {
  try {
    return readdirSync(`/proc/${pid}/task`).length;
  } catch {
    return 0;
  }
};

/** What a window's page is now: its address and whether it has started, or nothing while it does not answer. */
async function pageOf(app, window) {
  const r = await app.eval(window, "({ href: location.href, started: document.readyState === 'complete' && !!window.__NORVU__, origin: performance.timeOrigin })");
  return r.ok ? r.value : undefined;
}

/** Waits until every window shows its own page, loaded after `since` (a time origin) when given. */
async function everyPageBack(app, since = {}) {
  for (const [window, page] of Object.entries(PAGES))
    await until(async () => {
      const now = await pageOf(app, window);
      return now?.started && now.href.endsWith(`/${page}`) && now.origin !== since[window];
    }, `the ${window} window's page`, 40000);
}

const origins = async (app) => Object.fromEntries(await Promise.all(Object.keys(PAGES).map(async (w) => [w, (await pageOf(app, w))?.origin])));


describe('the web process ends during the first load', () => {
  // Moments of the first load, each told by what has happened by then. A process is killed only once it runs
  // threads of its own: killed before it has told WebKit its id, WebKit takes the program down by design.
  const moments = [
    ['before the main page has committed', async (app, pid) => threads(pid) >= 3 && !(await pageOf(app, 'main'))?.href?.startsWith('norvu-app:')],
    ['once the main page has committed', async (app) => (await pageOf(app, 'main'))?.href?.endsWith('/index.html')],
    ['while the side pages load', async (app) => !!(await app.eval('main', '!!window.norvu')).value && !(await pageOf(app, 'repo'))?.started],
  ];
  for (const [moment, ready] of moments)
    test(`${moment}: every window gets its page, in one web process`, { timeout: 90000 }, async () => {
      const app = await startNorvu({ waitForPage: false });
      try {
        const killed = await until(async () => {
          const [found] = webProcesses(app);
          return found && (await ready(app, found)) ? found : undefined;
        }, `the moment ${moment}`, 30000);
        process.kill(killed, 'SIGKILL');
        await everyPageBack(app);
        assert.equal(app.child.exitCode, null, `the program runs: ${app.stderr}`);
        const now = webProcesses(app);
        assert.equal(now.length, 1, `one web process: ${now}`);
        assert.notEqual(now[0], killed);
      } finally {
        await app.stop();
      }
    });
});

describe('the web process ends while the program runs', () => {
  let standin;
  let home;
  let app;

  before(async () => {
    standin = await connectStandin();
    await standin.reset();
    execFileSync('secret-tool', ['store', '--label=norvu', ...tokenAttributes], { input: 'nrv_e2e_web_end' });
    home = mkdtempSync(join(tmpdir(), 'norvu-e2e-web-end-'));
    app = await startNorvu({ home, env: { NORVU_SERVER_URL: standin.httpsUrl, NORVU_TEST_SPEECH_URL: standin.wssUrl } });
  });
  after(async () => {
    await app?.stop();
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    await standin?.reset();
    execFileSync('secret-tool', ['clear', ...tokenAttributes]);
  });

  const live = liveCallScript(() => app);

  test('after it ends the four pages share one web process again, of the memory they took before', { timeout: 90000 }, async () => {
    const [before] = webProcesses(app);
    assert.equal(webProcesses(app).length, 1, 'one web process at start');
    const mibBefore = residentMib(before);
    const loaded = await origins(app);
    process.kill(before, 'SIGKILL');
    await everyPageBack(app, loaded);
    const after = webProcesses(app);
    assert.equal(after.length, 1, `one web process after the end: ${after}`);
    const mibAfter = residentMib(after[0]);
    assert.ok(mibAfter < mibBefore * 1.5, `${mibAfter.toFixed(0)} MiB after, ${mibBefore.toFixed(0)} MiB before`);
  });

  test('a recording loses no final heard before or while the page was gone, nor notes typed before', { timeout: 120000 }, async () => {
    // Words no other line shares: a line of the user's like one of the other side's is taken for an echo.
    const said = (side, n) => `${side}${n}a ${side}${n}b ${side}${n}c ${side}${n}d.`;
    const side = (name) => ({ send: Array.from({ length: 60 }, (_, n) => ({ afterMs: 1000 * (n + 1), results: { transcript: said(name, n), isFinal: true } })) });
    await standin.script('listen', [side('x'), side('y')]);
    await until(() => live('c.recovering !== undefined'), 'the live call wired');
    await live('c.recovering.then(() => true)');
    await live('c.start().then(() => c.status.kind)');
    assert.equal(await live('c.status.kind'), 'listening');
    const since = app.events.length;
    const finals = () => app.events.slice(since).filter((e) => e.event === 'transcript' && e.payload.kind === 'final' && e.payload.text);

    await until(() => finals().length >= 4, 'the first finals');
    await live("(c.update({ notes: 'Send the security report' }), true)");
    // Two finals more, a second apart: the notes were typed more than a second before the end.
    const typedAfter = finals().length;
    await until(() => finals().length >= typedAfter + 3, 'finals after the notes');
    const loaded = await origins(app);
    process.kill(webProcesses(app)[0], 'SIGKILL');

    // The speech goes on while the page is gone; the page that comes back stops the recording.
    await everyPageBack(app, loaded);
    await until(() => app.events.slice(since).some((e) => e.event === 'capture-status' && e.payload.kind === 'stopped'), 'the recording stopped');
    await until(() => live('c.hasUnsavedCall'), 'the call offered');
    assert.match(await live('c.status.message'), /the norvu window stopped/);
    const heard = finals().map((e) => e.payload.text);
    assert.ok(heard.length >= typedAfter + 4, `finals heard: ${heard.length}`);

    await live('c.retrySave().then(() => true)');
    const calls = join(home, 'data', 'Norvu', 'calls');
    const [id] = readdirSync(calls).filter((name) => !name.startsWith('.'));
    assert.ok(id && existsSync(join(calls, id, 'call.json')), 'the call is saved');
    const call = JSON.parse(readFileSync(join(calls, id, 'call.json'), 'utf8'));
    const text = call.lines.map((line) => line.text).join(' ');
    const missing = heard.filter((line) => !text.includes(line));
    assert.deepEqual(missing, [], `every final is in the saved call: ${text}`);
    assert.equal(call.notes, 'Send the security report');
  });
});
