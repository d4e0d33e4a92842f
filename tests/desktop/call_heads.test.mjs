// The saved calls' heads are cached outside the data folder between starts; a call file edited by hand
// while the program was closed is read again, so its new title shows, never the cached one.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pageScripts, startNorvu } from './lib/program.mjs';

const CALL_ID = '2026-12-10-090000-pricing-review';

const callFile = (title) =>
  JSON.stringify({
    id: CALL_ID,
    title,
    startedAt: '2026-12-10T09:00:00Z',
    endedAt: '2026-12-10T09:20:00Z',
    brief: '',
    lines: [{ speaker: 'them', text: 'What does the pilot cost?', at: '2026-12-10T09:01:00Z' }],
    suggestions: [],
    notes: '',
  });

const home = mkdtempSync(join(tmpdir(), 'norvu-heads-'));
const callPath = join(home, 'data', 'Norvu', 'calls', CALL_ID, 'call.json');
const cachePath = join(home, 'cache', 'Norvu', 'call-heads.json');
after(() => rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }));

/** Starts the program on the shared home and answers it with the titles Home shows once the list is read. */
async function start() {
  let app;
  const { until } = pageScripts(() => app);
  app = await startNorvu({ home, env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
  await until(`!!window.norvu?.library?.calls?.length && !window.norvu.library.reading`, 'the call library');
  const rows = await until(
    `(() => { const rows = [...document.querySelectorAll('.recent__call')].map((b) => b.textContent); return rows.length ? rows : undefined; })()`,
    'the calls on the home page',
  );
  return { app, rows };
}

test('a call edited by hand while Norvu is closed shows its new title after start', async () => {
  mkdirSync(join(callPath, '..'), { recursive: true });
  writeFileSync(callPath, callFile('Pricing review, first'));
  const first = await start();
  try {
    assert.match(first.rows.join('\n'), /Pricing review, first/);
    await new Promise((resolve, reject) => {
      const deadline = Date.now() + 10000;
      const poll = () =>
        existsSync(cachePath) ? resolve() : Date.now() > deadline ? reject(new Error('no cache')) : setTimeout(poll, 50);
      poll();
    });
    // The cache is the main window's alone, through the bridge and fetched from the page's origin.
    const fromPanel = await first.app.call('panel', 'plugin:cache|read_text', { name: 'call-heads.json' });
    assert.equal(fromPanel.ok, false);
    const fetched = (window, name) =>
      first.app.eval(window, `fetch('/cache/${name}', { cache: 'no-store' }).then((r) => r.status)`);
    const statuses = {
      main: await fetched('main', 'call-heads.json'),
      missing: await fetched('main', 'search-99-calls.json'),
      unknown: await fetched('main', 'nothing-here.json'),
      outside: await fetched('main', '..%2Fdata%2FNorvu%2Fcalls'),
      panel: await fetched('panel', 'call-heads.json'),
    };
    assert.deepEqual(
      Object.fromEntries(Object.entries(statuses).map(([k, v]) => [k, v.value ?? v])),
      { main: 200, missing: 404, unknown: 403, outside: 403, panel: 403 },
    );
  } finally {
    await first.app.stop();
  }

  // Same length, so only the file's time tells the change.
  writeFileSync(callPath, callFile('Pricing review, again'));
  const second = await start();
  try {
    const shown = second.rows.join('\n');
    assert.match(shown, /Pricing review, again/);
    assert.doesNotMatch(shown, /Pricing review, first/);
    // The program read the cache as it started, and tells the main page alone how many heads it held: the
    // one call's, unless the first start read its file too soon after it was written to keep it.
    const held = await second.app.call('main', 'plugin:cache|cached_heads', {});
    assert.ok(held.ok && [0, 1].includes(held.value), JSON.stringify(held));
    assert.equal((await second.app.call('panel', 'plugin:cache|cached_heads', {})).ok, false);
  } finally {
    await second.app.stop();
  }
});
